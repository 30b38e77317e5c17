/*
 * Creates the named pipe and pushes a block of bytes through it, turning each way this can end
 * into a WriteResult. A write has three stages that share one non-blocking descriptor: open with
 * retries until a reader exists, feed the bytes as space appears, then wait until the pipe has
 * been emptied. The opening has its own time limit; the other two stages share a stall deadline
 * that moves forward with each successful write.
 */
#include "config_pipe.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ov::host {

namespace {

using Clock = std::chrono::steady_clock;

void ignoreSigpipe() {
    // The signal setting is process-wide, so it is made once. With SIGPIPE ignored, writing to a
    // pipe without a reader returns EPIPE, which write() reports as ReaderGone.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int millisecondsUntil(Clock::time_point deadline) {
    // Rounded up, so 0.3 ms left becomes 1 and not 0; otherwise poll would return at once and
    // report a stall before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Opens for writing without waiting for a reader; retries until one comes or the time is up.
int openForWriting(const QByteArray &path, const ConfigPipe::Timing &timing, ConfigPipe::WriteResult *failure) {
    const auto deadline = Clock::now() + timing.openTimeout;
    for (;;) {
        // With O_NONBLOCK, opening a pipe that has no reader fails with ENXIO instead of blocking,
        // and that is the one error retried after a pause. O_NOFOLLOW makes a link at the path
        // fail.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return fd;
            ::close(fd);  // someone put something else there: never write the configuration into it
            *failure = ConfigPipe::WriteResult::Failed;
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO) {
            *failure = ConfigPipe::WriteResult::Failed;
            return -1;
        }
        if (Clock::now() >= deadline) {
            *failure = ConfigPipe::WriteResult::NoReader;
            return -1;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(timing.openRetry, deadline - Clock::now()));
    }
}

}  // namespace

bool ConfigPipe::recreate(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder takes the unlink branch and the
    // folder's content stays.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            QDir(path).removeRecursively();
        else
            ::unlink(native.constData());
    }
    return ::mkfifo(native.constData(), 0600) == 0;
}

ConfigPipe::WriteResult ConfigPipe::write(const QString &path, const QByteArray &bytes, const Timing &timing) {
    ignoreSigpipe();
    WriteResult failure = WriteResult::Failed;
    const int fd = openForWriting(QFile::encodeName(path), timing, &failure);
    if (fd < 0) return failure;

    WriteResult result = WriteResult::Written;
    qsizetype done = 0;
    // Limits the time without progress, not the whole transfer: a slow reader that keeps taking
    // bytes is never cut off.
    auto stallDeadline = Clock::now() + timing.stallTimeout;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, millisecondsUntil(stallDeadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            result = WriteResult::Failed;
            break;
        }
        if (ready == 0) {
            result = WriteResult::Stalled;
            break;
        }
        if (p.revents & (POLLERR | POLLHUP)) {
            result = WriteResult::ReaderGone;
            break;
        }
        // May take only part of the rest; done then marks where the next round goes on. EAGAIN and
        // EINTR change nothing and lead back to poll.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            stallDeadline = Clock::now() + timing.stallTimeout;
        } else if (n < 0 && errno == EPIPE) {
            result = WriteResult::ReaderGone;
            break;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            result = WriteResult::Failed;
            break;
        }
    }
    // A reader may hold the pipe without reading (the helper opens it for the core): the
    // configuration counts as handed over once the reader has taken it all.
    while (result == WriteResult::Written) {
        int left = 0;
        // FIONREAD gives the bytes still unread in the pipe. If it cannot be asked, the result
        // stays Written.
        if (::ioctl(fd, FIONREAD, &left) != 0 || left == 0) break;
        if (Clock::now() >= stallDeadline) {
            result = WriteResult::Stalled;
            break;
        }
        // No events are requested, so poll wakes early only for an error or hang-up and otherwise
        // serves as the pause between checks. Asking for POLLOUT would return at once while the
        // pipe has room.
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, std::min(millisecondsUntil(stallDeadline), int(timing.openRetry.count()))) > 0 &&
            (p.revents & (POLLERR | POLLHUP)))
            result = WriteResult::ReaderGone;
    }
    ::close(fd);
    return result;
}

}  // namespace ov::host
