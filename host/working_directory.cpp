#include "working_directory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <stdio.h>

#include "engine/clock.h"
#include "engine/threads.h"
#include "host/file_path.h"
#include "host/host_defaults.h"
#include "host/host_resources.h"
#include "host/resource_archive.h"

namespace ov::host {

namespace {
std::filesystem::path fsPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// Anything at the path, a dangling link included.
bool existsAt(const QString &path) {
    std::error_code ec;
    return std::filesystem::symlink_status(fsPath(path), ec).type() != std::filesystem::file_type::not_found;
}

bool removeAt(const QString &path) {
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path), ec);
    return !ec;
}
}  // namespace

WorkingDirectoryPreparer::WorkingDirectoryPreparer(Markers markers, QObject *parent)
    : QObject(parent), markers_(std::move(markers)) {}

QString WorkingDirectoryPreparer::resourceFolder() const {
    return resourceFolder_.isEmpty() ? HostResources::dataFolder() : resourceFolder_;
}

QString WorkingDirectoryPreparer::programFolder() const {
    return resourceFolder_.isEmpty() ? HostResources::programFolder() : resourceFolder_;
}

HostDefaults &WorkingDirectoryPreparer::defaults() const { return defaults_ ? *defaults_ : HostDefaults::standard(); }

WorkingDirectoryPreparer::Placement WorkingDirectoryPreparer::placement() const {
    return {markers_, resourceFolder(), programFolder(), &defaults()};
}

void WorkingDirectoryPreparer::prepareWorkingDirectory() {
    const QString workingDir = FilePath::homeWorkingDirectory();
    if (placement().place(workingDir)) scheduleRulesetRestore(workingDir);
}

void WorkingDirectoryPreparer::prepareWorkingDirectoryInBackground() {
    if (preparing_) {
        // The files may have been removed since the running one looked.
        prepareAgain_ = true;
        return;
    }
    preparing_ = true;
    prepareAgain_ = false;
    // Made here: the folders are created with their modes on first use.
    const QString workingDir = FilePath::homeWorkingDirectory();
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, workingDir] {
        watcher->deleteLater();
        finishBackground(workingDir, watcher->result());
    });
    watcher->setFuture(engine::async([placement = placement(), workingDir] { return placement.place(workingDir); }));
}

void WorkingDirectoryPreparer::whenPrepared(std::function<void()> done) {
    if (!preparing_) return done();
    waiting_.push_back(std::move(done));
}

void WorkingDirectoryPreparer::whenRulesetsPlaced(std::function<void()> done) {
    whenPrepared([this, done = std::move(done)] {
        restorePendingRulesets();
        done();
    });
}

void WorkingDirectoryPreparer::finishBackground(const QString &workingDir, bool restoreDue) {
    if (restoreDue) scheduleRulesetRestore(workingDir);
    preparing_ = false;
    if (prepareAgain_) return prepareWorkingDirectoryInBackground();  // those waiting wait for it
    QPointer<WorkingDirectoryPreparer> self(this);
    for (const auto &done : std::exchange(waiting_, {})) {
        if (!self) return;
        done();
    }
}

bool WorkingDirectoryPreparer::Placement::place(const QString &workingDir) const {
    copyPrograms(workingDir);
    const bool restoreDue = prepareRulesets(workingDir);
    if (!existsAt(QDir(workingDir).filePath(QStringLiteral("ui")))) extract(QStringLiteral("ui"), workingDir);
    return restoreDue;
}

void WorkingDirectoryPreparer::Placement::copyPrograms(const QString &workingDir) const {
    const bool done = defaults->flag(markers.programsCopied);
    bool failed = false;
    for (const QString &name : {kHelperProgram, kCoreProgram}) {
        const QString target = QDir(workingDir).filePath(name);
        if (existsAt(target)) {
            // Programs already in place after a complete copy are left alone, the later ones too.
            if (done) return;
            if (!removeAt(target)) failed = true;
        }
        const QString source = QDir(programs).filePath(name);
        if (!QFileInfo(source).isFile()) {
            failed = true;
            continue;
        }
        if (!QFile::copy(source, target)) failed = true;  // keeps the source's permissions
    }
    if (!failed) defaults->setFlag(markers.programsCopied, true);
}

bool WorkingDirectoryPreparer::Placement::prepareRulesets(const QString &workingDir) const {
    const QDir dir(workingDir);
    if (!existsAt(dir.filePath(QStringLiteral("ruleset")))) {
        placeRulesets(workingDir);
        return false;
    }
    if (defaults->flag(markers.rulesetsReplaced)) {
        // The App's refresh may have made the folder anew (after a cache clear) with only what it
        // downloaded: the archive fills in the rest.
        if (lacksArchivedRulesets(workingDir)) placeRulesets(workingDir);
        return false;
    }

    const QString macosx = dir.filePath(QStringLiteral("__MACOSX"));
    if (existsAt(macosx) && !removeAt(macosx)) return false;
    return removeAt(dir.filePath(QStringLiteral("ruleset")));
}

void WorkingDirectoryPreparer::scheduleRulesetRestore(const QString &workingDir) {
    // The marker follows a complete extraction only: after a failure the folder is missing, so the
    // next launch extracts it again at once.
    pendingRestore_ = workingDir;
    Clock::shared().schedule(rulesetDelay_, this, [this] {
        // Never beside a preparation placing files: without the marker the next launch does it.
        if (preparing_) return;
        restorePendingRulesets();
    });
}

void WorkingDirectoryPreparer::restorePendingRulesets() {
    if (!pendingRestore_) return;
    const QString workingDir = *std::exchange(pendingRestore_, std::nullopt);
    if (placement().placeRulesets(workingDir)) defaults().setFlag(markers_.rulesetsReplaced, true);
}

bool WorkingDirectoryPreparer::Placement::lacksArchivedRulesets(const QString &workingDir) const {
    const QString archive = QDir(resources).filePath(QStringLiteral("ruleset.zip"));
    if (!QFileInfo(archive).isFile()) return false;
    const QDir dir(workingDir);
    for (const QString &file : ResourceArchive::fileNames(archive, QStringLiteral("ruleset")))
        if (!existsAt(dir.filePath(file))) return true;
    return false;
}

bool WorkingDirectoryPreparer::Placement::placeRulesets(const QString &workingDir) const {
    const QDir dir(workingDir);
    const QString target = dir.filePath(QStringLiteral("ruleset"));
    QTemporaryDir staging(dir.filePath(QStringLiteral(".ruleset-XXXXXX")));
    if (!staging.isValid() || !extract(QStringLiteral("ruleset"), staging.path())) return false;
    const QDir extracted(QDir(staging.path()).filePath(QStringLiteral("ruleset")));
    // A missing folder comes whole, in one step; never over a folder that appeared meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(extracted.path()).constData(), AT_FDCWD,
                    QFile::encodeName(target).constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EEXIST && errno != ENOTEMPTY) return false;
    // The App's rule-set refresh wrote the folder since it was removed: its files are newer than
    // the archive's. The archive only fills in what is missing.
    bool whole = true;
    QDirIterator files(extracted.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString destination = QDir(target).filePath(extracted.relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(destination).path())) {
            whole = false;
            continue;
        }
        // Never over a file that is there: a newer one written meanwhile wins.
        if (::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                        QFile::encodeName(destination).constData(), RENAME_NOREPLACE) != 0 &&
            errno != EEXIST) {
            whole = false;
        }
    }
    return whole;
}

bool WorkingDirectoryPreparer::Placement::extract(const QString &archiveName, const QString &targetFolder) const {
    const QString archive = QDir(resources).filePath(archiveName + QStringLiteral(".zip"));
    if (!QFileInfo(archive).isFile()) return false;
    return ResourceArchive::extract(archive, targetFolder, archiveName);
}

bool WorkingDirectoryPreparer::extractResourceArchive(const QString &archiveName, const QString &targetFolder) const {
    return placement().extract(archiveName, targetFolder);
}

}  // namespace ov::host

#include "moc_working_directory.cpp"
