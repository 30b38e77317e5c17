/*
 * Guards the folder in which the helper keeps its files, and reads and writes those files.
 * prepare() makes the folder where it is missing and ends in check(), which demands a path without
 * links whose parts other users cannot change. The methods that write there do not repeat that
 * check, so it has to come first. They take care only of the last part of the path: a link under
 * the file's own name is not written through.
 */
#include "service_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::standins {

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

// Cleaned so that check() can compare it byte for byte with the canonical path: /srv/a/../helper/
// becomes /srv/helper.
ServiceFolder::ServiceFolder(QString path) : path_(QDir::cleanPath(QDir(path).absolutePath())) {}

QString ServiceFolder::filePath(const QString &name) const { return path_ + QLatin1Char('/') + name; }

bool ServiceFolder::prepare(QString *error) const {
    struct stat st {};
    // lstat() does not follow a link, so a link in this place counts as existing and is then
    // refused by check().
    if (::lstat(native(path_).constData(), &st) != 0) {
        // Only the parents are made here. The folder itself is left to mkdir(), which fails if
        // something has appeared under that name meanwhile.
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(path_).path())) {
            *error = QStringLiteral("cannot create %1: %2").arg(path_, lastError());
            return false;
        }
        // Readable by everyone, so a user can read the DNS log; writable by us alone.
        if (::mkdir(native(path_).constData(), 0700) != 0 || ::chmod(native(path_).constData(), 0755) != 0) {
            *error = QStringLiteral("cannot create %1: %2").arg(path_, lastError());
            return false;
        }
    }
    return check(error);
}

bool ServiceFolder::check(QString *error) const {
    const QByteArray canonical = native(QFileInfo(path_).canonicalFilePath());
    if (canonical.isEmpty()) {
        *error = QStringLiteral("%1 does not exist").arg(path_);
        return false;
    }
    if (canonical != native(path_)) {
        *error = QStringLiteral("the path of %1 goes through a link").arg(path_);
        return false;
    }
    const uid_t self = ::geteuid();
    // /var/lib/helper gives /, /var, /var/lib and /var/lib/helper. The parents count too, since
    // whoever may write to a folder can usually rename what lies in it and put something else in
    // its place.
    QList<QByteArray> folders{"/"};
    for (const QByteArray &part : canonical.split('/'))
        if (!part.isEmpty()) folders << (folders.last() == "/" ? QByteArray() : folders.last()) + '/' + part;
    for (const QByteArray &folder : folders) {
        struct stat st {};
        if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = QStringLiteral("%1 is not a folder").arg(QFile::decodeName(folder));
            return false;
        }
        const bool last = &folder == &folders.last();
        const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
        // Above our folder a sticky folder (/tmp) is fine: nobody may rename what is ours in it.
        if ((st.st_uid != 0 && st.st_uid != self) || (othersWrite && (last || !(st.st_mode & S_ISVTX)))) {
            *error = QStringLiteral("%1 can be changed by other users").arg(QFile::decodeName(folder));
            return false;
        }
    }
    return true;
}

int ServiceFolder::openForAppend(const QString &name, mode_t mode) const {
    const int fd = ::open(native(filePath(name)).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ServiceFolder::append(const QString &name, const QByteArray &bytes, mode_t mode) const {
    const int fd = openForAppend(name, mode);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

bool ServiceFolder::replace(const QString &name, const QByteArray &bytes, mode_t mode, QString *error) const {
    QByteArray temporary = native(filePath(QLatin1Char('.') + name + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath(name), lastError());
        return false;
    }
    // mkstemp() creates the file for its owner alone, so the mode is set explicitly. fsync() comes
    // before the rename, so the final name does not come to stand for contents that are not yet on
    // disk.
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), native(filePath(name)).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath(name), lastError());
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> ServiceFolder::readSmallFile(const QString &path, qsizetype max, uid_t *owner) {
    // Non-blocking, so a pipe planted in its place cannot hold us.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= max) {
        // The file may grow after fstat(), so there is room for one byte more than allowed: with
        // max 64, a 65th byte proves it too long and the answer stays empty.
        QByteArray bytes(max + 1, Qt::Uninitialized);
        qsizetype done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0 && done <= max) content = bytes.first(done);
                break;
            }
            done += n;
            if (done > max) break;
        }
    }
    ::close(fd);
    // This is the owner of the opened file, even when its content is refused. When open() fails,
    // owner is left untouched, so callers must look at the content first.
    if (owner) *owner = st.st_uid;
    return content;
}

}  // namespace ov::standins
