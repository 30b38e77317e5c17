/*
 * Maps a regular file read-only and hides from readers whether their bytes come from a mapping or
 * an array. Copies of a FileBytes share one Mapping, and the last to go unmaps it. A view owns
 * nothing, so it must not outlive them.
 */
#include "engine/file_bytes.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::engine {

// Not copyable, since a second destructor would unmap the same range again.
struct FileBytes::Mapping {
    Mapping(void *address, size_t length) : address(address), length(length) {}
    ~Mapping() { munmap(address, length); }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    void *address;
    size_t length;
};

std::optional<FileBytes> FileBytes::map(const QString &path, QString *error) {
    // Reads errno when called, so each caller must have the right reason in it by then.
    const auto fail = [error](const char *what) -> std::optional<FileBytes> {
        if (error) *error = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open");
    struct stat status {};
    // The reason is saved before close, which may change errno; a directory, for example, gives
    // EINVAL.
    const int statReason = ::fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
    if (statReason != 0) {
        ::close(fd);
        errno = statReason;
        return fail("not a readable file");
    }
    FileBytes bytes;
    // mmap refuses a length of zero, so an empty file succeeds with no mapping and an empty view.
    if (status.st_size == 0) {
        ::close(fd);
        return bytes;
    }
    void *address = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    const int reason = errno;
    ::close(fd);  // the mapping keeps the file
    if (address == MAP_FAILED) {
        errno = reason;
        return fail("cannot map");
    }
    bytes.mapping_ = std::make_shared<const Mapping>(address, size_t(status.st_size));
    return bytes;
}

QByteArrayView FileBytes::view() const {
    if (mapping_) return QByteArrayView(static_cast<const char *>(mapping_->address), qsizetype(mapping_->length));
    return QByteArrayView(bytes_);
}

}  // namespace ov::engine
