#include "working_directory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <stdio.h>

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

HostDefaults &WorkingDirectoryPreparer::defaults() const { return defaults_ ? *defaults_ : HostDefaults::standard(); }

void WorkingDirectoryPreparer::prepareWorkingDirectory() {
    const QString workingDir = FilePath::homeWorkingDirectory();
    copyPrograms(workingDir);
    prepareRulesets(workingDir);
    if (!existsAt(QDir(workingDir).filePath(QStringLiteral("ui"))))
        extractResourceArchive(QStringLiteral("ui"), workingDir);
}

void WorkingDirectoryPreparer::copyPrograms(const QString &workingDir) {
    const bool done = defaults().flag(markers_.programsCopied);
    bool failed = false;
    for (const QString &name : {kHelperProgram, kCoreProgram}) {
        const QString target = QDir(workingDir).filePath(name);
        if (existsAt(target)) {
            // Programs already in place after a complete copy are left alone, the later ones too.
            if (done) return;
            if (!removeAt(target)) failed = true;
        }
        const QString source = QDir(resourceFolder()).filePath(name);
        if (!QFileInfo(source).isFile()) {
            failed = true;
            continue;
        }
        if (!QFile::copy(source, target)) failed = true;  // keeps the source's permissions
    }
    if (!failed) defaults().setFlag(markers_.programsCopied, true);
}

void WorkingDirectoryPreparer::prepareRulesets(const QString &workingDir) {
    const QDir dir(workingDir);
    if (!existsAt(dir.filePath(QStringLiteral("ruleset")))) {
        extractResourceArchive(QStringLiteral("ruleset"), workingDir);
        return;
    }
    if (defaults().flag(markers_.rulesetsReplaced)) return;

    const QString macosx = dir.filePath(QStringLiteral("__MACOSX"));
    if (existsAt(macosx) && !removeAt(macosx)) return;
    if (!removeAt(dir.filePath(QStringLiteral("ruleset")))) return;
    // The marker follows a complete extraction only: after a failure the folder is missing, so the
    // next launch extracts it again at once.
    QTimer::singleShot(rulesetDelay_, this, [this, workingDir] {
        if (restoreRulesets(workingDir)) defaults().setFlag(markers_.rulesetsReplaced, true);
    });
}

bool WorkingDirectoryPreparer::restoreRulesets(const QString &workingDir) const {
    const QDir dir(workingDir);
    const QString target = dir.filePath(QStringLiteral("ruleset"));
    if (!existsAt(target)) return extractResourceArchive(QStringLiteral("ruleset"), workingDir);
    // The App's rule-set refresh wrote the folder since it was removed at launch: its files are
    // newer than the archive's. The archive only fills in what is missing. Both run on the main
    // thread, so neither writes while the other does.
    QTemporaryDir staging(dir.filePath(QStringLiteral(".ruleset-XXXXXX")));
    if (!staging.isValid() || !extractResourceArchive(QStringLiteral("ruleset"), staging.path())) return false;
    const QDir extracted(QDir(staging.path()).filePath(QStringLiteral("ruleset")));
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

bool WorkingDirectoryPreparer::extractResourceArchive(const QString &archiveName, const QString &targetFolder) const {
    const QString archive = QDir(resourceFolder()).filePath(archiveName + QStringLiteral(".zip"));
    if (!QFileInfo(archive).isFile()) return false;
    return ResourceArchive::extract(archive, targetFolder, archiveName);
}

}  // namespace ov::host

#include "moc_working_directory.cpp"
