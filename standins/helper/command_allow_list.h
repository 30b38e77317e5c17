#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ov::standins {

// What the helper may run for its callers, and nothing else: every command line is split into
// words (no shell ever runs it) and must match one rule of a table. The App names the core in its
// working folder; a match always runs the helper's own checked copy in the service folder, by its
// absolute path. To allow a new command, add a rule to the table in command_allow_list.cpp.
class CommandAllowList {
public:
    static inline const QString kCoreProgram = QStringLiteral("corvantiscore");

    // What "macCmd" does with a matched command.
    enum class Action {
        Run,          // run it and answer its output
        DnsChange,    // recorded to the DNS log; run only when the helper applies DNS changes
    };

    struct MacCmdRule {
        QString name;
        Action action;
        std::function<bool(const QStringList &argv, const QDir &workingDir)> matches;
    };
    struct CoreLaunchRule {
        QString name;
        std::function<bool(const QStringList &argv, const QDir &workingDir)> matches;
    };

    struct Match {
        QString rule;
        Action action = Action::Run;
        QStringList argv;  // program first; the core is the service folder's copy
    };

    // Commands name the core of `workingDir`; `serviceDir` holds the copy that runs instead.
    CommandAllowList(const QString &workingDir, const QString &serviceDir);

    QString corePath() const;

    std::optional<Match> matchMacCmd(const QString &commandLine) const;
    // "startSingbox": the core's program and arguments.
    std::optional<Match> matchCoreLaunch(const QString &commandLine) const;

    static const std::vector<MacCmdRule> &macCmdRules();
    static const std::vector<CoreLaunchRule> &coreLaunchRules();

private:
    // The matched words with the core's name replaced by the copy's path.
    Match mapped(const QString &rule, Action action, QStringList argv) const;

    QDir dir_;
    QString corePath_;
};

}  // namespace ov::standins
