#include "core_pipe.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov::standins {

namespace {

// A folder held only to look up names in it; never through a link, even as the last component.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any real path: the walk up ends even if the tree is changed under it.
constexpr int kMaxDepth = 512;

int walkDown(const QByteArray &folder) {
    int current = ::open("/", kFolderFlags);
    for (const QByteArray &part : folder.split('/')) {
        if (current < 0) return -1;
        if (part.isEmpty() || part == ".") continue;
        const int next = ::openat(current, part.constData(), kFolderFlags);
        ::close(current);
        current = next;
    }
    return current;
}

// -1 with errno ENOSYS where the kernel has no openat2.
int kernelResolve(const QByteArray &folder) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return int(::syscall(SYS_openat2, AT_FDCWD, folder.constData(), &how, sizeof(how)));
}

// `folder` belongs to `owner`, and every folder above it, up to the root, to root or `owner`
// and can be written by nobody else unless it is sticky: no other user can have arranged what
// lies below. Walked up through "..", which is never a link.
bool ownedAllTheWayUp(int folder, uid_t owner) {
    struct stat below {};
    if (::fstat(folder, &below) != 0 || !S_ISDIR(below.st_mode) || below.st_uid != owner) return false;
    int current = ::openat(folder, ".", kFolderFlags);
    for (int depth = 0; current >= 0 && depth < kMaxDepth; ++depth) {
        const int parent = ::openat(current, "..", kFolderFlags);
        ::close(current);
        current = parent;
        struct stat st {};
        if (parent < 0 || ::fstat(parent, &st) != 0) break;
        if (st.st_dev == below.st_dev && st.st_ino == below.st_ino) {  // the root is its own parent
            ::close(parent);
            return true;
        }
        const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
        if ((st.st_uid != 0 && st.st_uid != owner) || (othersWrite && !(st.st_mode & S_ISVTX))) break;
        below = st;
    }
    if (current >= 0) ::close(current);
    return false;
}

}  // namespace

int CorePipe::open(const QString &path, Resolve resolve) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    if (!native.startsWith('/') || slash == native.size() - 1) return -1;
    const QByteArray folderPath = slash == 0 ? QByteArrayLiteral("/") : native.left(slash);
    int folder = resolve == Resolve::Kernel ? kernelResolve(folderPath) : -1;
    if (resolve == Resolve::Walk || (folder < 0 && errno == ENOSYS)) folder = walkDown(folderPath);
    if (folder < 0) return -1;
    const int fd = ::openat(folder, native.constData() + slash + 1, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool handed = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ownedAllTheWayUp(folder, st.st_uid);
    ::close(folder);
    if (handed) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace ov::standins
