/*
 * Works out where the data folders and libraries live, and creates the home folders for their
 * owner alone. Asking for the inner home folder goes through the outer one, so each call creates
 * or re-closes both. Neither getter looks at the result of the creation: the path comes back even
 * when the folder could not be made, and the only sign is a log line. The container paths are
 * merely computed, and nothing here creates them.
 */
#include "file_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/log.h"

namespace ov::host::FilePath {

namespace {
const QString kGroupIdentifier = QStringLiteral("QWX4R7MPB2.quorvex");

bool existsNoFollow(const QByteArray &path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// A folder of ours that was opened up (by hand, or by an older version) is closed again; a link
// is never followed, and what belongs to someone else is left alone.
void restrictToOwner(const QByteArray &path) {
    // With these flags a link or a plain file fails to open, and the check and the mode change
    // below both act on the opened folder, whatever the path names by then.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // The mask takes in the setuid, setgid and sticky bits, so 01700 is reset as well as 0755.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        qCWarning(lcStore, "chmod error %s: %s", std::strerror(errno), path.constData());
    ::close(fd);
}
}  // namespace

bool ensurePrivateFolder(const QString &path) {
    const QByteArray full = QFile::encodeName(QDir::cleanPath(path));
    if (full.isEmpty()) return true;
    // lstat also finds a dangling link, so that counts as present and is not created over.
    if (existsNoFollow(full)) {
        restrictToOwner(full);
        return true;
    }
    // Walk down from the root, creating each missing component; mkpath would use 0777 & ~umask.
    for (qsizetype i = 1; i <= full.size(); ++i) {
        // Cuts at each slash and at the end: "/home/u/.corvantis" gives "/home", "/home/u", then
        // the whole path. Starting at 1 skips the empty part before the leading slash.
        if (i < full.size() && full.at(i) != '/') continue;
        const QByteArray part = full.left(i);
        if (existsNoFollow(part)) continue;
        // EEXIST means someone else created the component since the lstat, which is as good as
        // creating it.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            qCWarning(lcStore, "create dir error %s: %s", std::strerror(errno), part.constData());
            return false;
        }
    }
    return true;
}

QString homeRootDirectory() {
    const QString path = QDir(QDir::homePath()).filePath(QStringLiteral(".corvantis"));
    ensurePrivateFolder(path);
    return path;
}

QString homeWorkingDirectory() {
    const QString path = QDir(homeRootDirectory()).filePath(QStringLiteral("Working"));
    ensurePrivateFolder(path);
    return path;
}

std::optional<QString> groupContainer() {
    // The lambda runs on the first call only, so a missing location is remembered for the life of
    // the process too.
    static const std::optional<QString> container = []() -> std::optional<QString> {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty()) return std::nullopt;
        return QDir(data).filePath(kGroupIdentifier);
    }();
    return container;
}

QString workingDirectory() {
    const auto container = groupContainer();
    if (!container) return {};
    return QDir(*container).filePath(QStringLiteral("Library/Caches/Working"));
}

QString libraryBeside(const QString &folder, const QString &fileName) {
    const QDir dir(folder);
    const QString beside = dir.filePath(fileName);
    if (QFileInfo::exists(beside)) return beside;
    // Returned without checking that it exists; for "/usr/bin" it is
    // "/usr/bin/../lib/corvantis-vpn/" plus the name.
    return dir.filePath(QStringLiteral("../lib/corvantis-vpn/") + fileName);
}

QString libraryBesideApp(const QString &fileName) { return libraryBeside(QCoreApplication::applicationDirPath(), fileName); }

}  // namespace ov::host::FilePath
