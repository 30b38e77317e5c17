#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ov::host {

class HostDefaults;

// Fills the home working directory from the application's resources: the helper and core
// programs, and the "ruleset" and "ui" folders from their archives. At launch and when the App
// asks for it after clearing its caches the files are placed on a worker thread, so the window
// paints meanwhile; the delayed re-extraction of the rule sets runs on the main thread.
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

    // Defaults: HostResources::programFolder() and dataFolder(), HostDefaults::standard(), 1 s.
    // A resource folder set holds the programs and the archives, as a build tree's does.
    void setResourceFolder(const QString &folder) { resourceFolder_ = folder; }
    QString resourceFolder() const;
    QString programFolder() const;
    void setDefaults(HostDefaults *defaults) { defaults_ = defaults; }
    HostDefaults &defaults() const;
    void setRulesetDelay(std::chrono::milliseconds delay) { rulesetDelay_ = delay; }

    // Places the files before returning.
    void prepareWorkingDirectory();
    // Places the files on a worker thread. Calls while one runs make one more round after it.
    void prepareWorkingDirectoryInBackground();
    bool isPreparing() const { return preparing_; }
    // Runs `done` at once when no preparation runs, else on this object's thread once the files
    // are placed (never when the preparer is gone by then).
    void whenPrepared(std::function<void()> done);
    // Runs `done` once the files are placed and the rule sets removed at launch are back: a
    // pending extraction runs now instead of at the end of its delay, since the core refuses a
    // configuration whose rule-set files are missing.
    void whenRulesetsPlaced(std::function<void()> done);

    // Extracts the folder <archiveName> of "<archiveName>.zip" of the resources into `targetFolder`;
    // false when the archive is missing or did not come out whole (nothing is then placed).
    bool extractResourceArchive(const QString &archiveName, const QString &targetFolder) const;

private:
    // What placing the files needs, copied so that a worker thread can use it while the
    // preparer goes away.
    struct Placement {
        Markers markers;
        QString resources;
        QString programs;
        HostDefaults *defaults;

        // True when the rule sets were removed for the delayed extraction.
        bool place(const QString &workingDir) const;
        void copyPrograms(const QString &workingDir) const;
        bool prepareRulesets(const QString &workingDir) const;
        // Extracts the rule sets: the whole folder when it is missing, else only the files it
        // lacks (a file there is never replaced). True when everything was placed.
        bool placeRulesets(const QString &workingDir) const;
        // The folder lacks a file of the archive.
        bool lacksArchivedRulesets(const QString &workingDir) const;
        bool extract(const QString &archiveName, const QString &targetFolder) const;
    };
    Placement placement() const;
    void scheduleRulesetRestore(const QString &workingDir);
    void restorePendingRulesets();
    void finishBackground(const QString &workingDir, bool restoreDue);

    Markers markers_;
    QString resourceFolder_;
    HostDefaults *defaults_ = nullptr;
    std::chrono::milliseconds rulesetDelay_{1000};
    bool preparing_ = false;
    bool prepareAgain_ = false;
    std::optional<QString> pendingRestore_;  // the working directory whose rule sets are still to come back
    std::vector<std::function<void()>> waiting_;
};

}  // namespace ov::host
