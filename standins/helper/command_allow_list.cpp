#include "command_allow_list.h"

#include <QFileInfo>
#include <QHostAddress>

#include "standins/helper/shell_words.h"

namespace ov::standins {

namespace {

const QString kCoreProgram = QStringLiteral("corvantiscore");

// Compared after resolving links: the helper knows its folder by its own resolved path, the host
// by the home path it was given.
QString resolved(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool samePath(const QString &a, const QString &b) { return resolved(a) == resolved(b); }

bool isCore(const QString &word, const QDir &dir) { return samePath(word, dir.filePath(kCoreProgram)); }

// A file directly inside the working directory (the configuration pipe).
bool isFileInside(const QString &word, const QDir &dir) {
    if (!word.startsWith(QLatin1Char('/'))) return false;
    const QFileInfo info(QDir::cleanPath(word));
    return samePath(info.path(), dir.path()) && !info.fileName().isEmpty() && info.fileName() != QLatin1String("..");
}

// A network interface name as the kernel allows it.
bool isLinkName(const QString &word) {
    if (word.isEmpty() || word.size() > 15 || word.startsWith(QLatin1Char('-'))) return false;
    if (word == QLatin1String(".") || word == QLatin1String("..")) return false;
    for (const QChar c : word)
        if (c == QLatin1Char('/') || c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

bool isAddress(const QString &word) {
    QHostAddress address;
    return !word.contains(QLatin1Char('/')) && address.setAddress(word);
}

}  // namespace

const std::vector<CommandAllowList::MacCmdRule> &CommandAllowList::macCmdRules() {
    static const std::vector<MacCmdRule> rules = {
        // <dir>/corvantiscore version
        {QStringLiteral("core-version"), Action::Run,
         [](const QStringList &a, const QDir &dir) { return a.size() == 2 && isCore(a[0], dir) && a[1] == QLatin1String("version"); }},
        // resolvectl dns <link> <address>...
        {QStringLiteral("resolvectl-dns"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             if (a.size() < 4 || a[0] != QLatin1String("resolvectl") || a[1] != QLatin1String("dns") || !isLinkName(a[2]))
                 return false;
             for (qsizetype i = 3; i < a.size(); ++i)
                 if (!isAddress(a[i])) return false;
             return true;
         }},
        // resolvectl revert <link>
        {QStringLiteral("resolvectl-revert"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             return a.size() == 3 && a[0] == QLatin1String("resolvectl") && a[1] == QLatin1String("revert") && isLinkName(a[2]);
         }},
    };
    return rules;
}

const std::vector<CommandAllowList::CoreLaunchRule> &CommandAllowList::coreLaunchRules() {
    static const std::vector<CoreLaunchRule> rules = {
        // <dir>/corvantiscore run -c <dir>/<pipe> -D <dir>
        {QStringLiteral("core-run"),
         [](const QStringList &a, const QDir &dir) {
             return a.size() == 6 && isCore(a[0], dir) && a[1] == QLatin1String("run") && a[2] == QLatin1String("-c") &&
                    isFileInside(a[3], dir) && a[4] == QLatin1String("-D") && samePath(a[5], dir.path());
         }},
    };
    return rules;
}

CommandAllowList::CommandAllowList(const QString &workingDir) : dir_(resolved(QDir(workingDir).absolutePath())) {}

QString CommandAllowList::corePath() const { return dir_.filePath(kCoreProgram); }

std::optional<CommandAllowList::Match> CommandAllowList::matchMacCmd(const QString &commandLine) const {
    const auto argv = splitShellWords(commandLine);
    if (!argv || argv->isEmpty()) return std::nullopt;
    for (const MacCmdRule &rule : macCmdRules())
        if (rule.matches(*argv, dir_)) return Match{rule.name, rule.action, *argv};
    return std::nullopt;
}

std::optional<CommandAllowList::Match> CommandAllowList::matchCoreLaunch(const QString &commandLine) const {
    const auto argv = splitShellWords(commandLine);
    if (!argv || argv->isEmpty()) return std::nullopt;
    for (const CoreLaunchRule &rule : coreLaunchRules())
        if (rule.matches(*argv, dir_)) return Match{rule.name, Action::Run, *argv};
    return std::nullopt;
}

}  // namespace ov::standins
