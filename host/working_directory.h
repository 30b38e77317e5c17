#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace ov::host {

class HostDefaults;

// Fills the home working directory from the application's resources: the helper and core
// programs, and the "ruleset" and "ui" folders from their archives. Runs on the main thread at
// launch and again when the App asks for it after clearing its caches.
class WorkingDirectoryPreparer : public QObject {
    Q_OBJECT
public:
    static inline const QString kHelperProgram = QStringLiteral("corvantisService");
    static inline const QString kCoreProgram = QStringLiteral("corvantiscore");

    struct Markers {
        QString programsCopied;    // set once both programs were copied without a failure
        QString rulesetsReplaced;  // set once the rule sets were re-extracted after a launch
    };

    explicit WorkingDirectoryPreparer(Markers markers, QObject *parent = nullptr);

    // Defaults: HostResources::dataFolder(), HostDefaults::standard(), 1 s.
    void setResourceFolder(const QString &folder) { resourceFolder_ = folder; }
    QString resourceFolder() const;
    void setDefaults(HostDefaults *defaults) { defaults_ = defaults; }
    HostDefaults &defaults() const;
    void setRulesetDelay(std::chrono::milliseconds delay) { rulesetDelay_ = delay; }

    void prepareWorkingDirectory();

    // Extracts the folder <archiveName> of "<archiveName>.zip" of the resources into `targetFolder`;
    // false when the archive is missing or did not come out whole (nothing is then placed).
    bool extractResourceArchive(const QString &archiveName, const QString &targetFolder) const;

private:
    void copyPrograms(const QString &workingDir);
    void prepareRulesets(const QString &workingDir);
    // The delayed extraction of the rule sets: the whole folder when it is missing, else only the
    // files it lacks. True when everything was placed.
    bool restoreRulesets(const QString &workingDir) const;

    Markers markers_;
    QString resourceFolder_;
    HostDefaults *defaults_ = nullptr;
    std::chrono::milliseconds rulesetDelay_{1000};
};

}  // namespace ov::host
