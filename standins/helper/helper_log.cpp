/*
 * Appends to one size-capped file and takes in Qt's messages and the text given to append().
 * open() has to come before write(), which drops text while no file is open; install() then makes
 * this log the process-wide target until it is destroyed. mutex_ guards the descriptor and the
 * size and is not recursive: once installed, a Qt message raised under it would come back through
 * toLog() and wait for itself.
 */
#include "helper_log.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::standins {

namespace {

std::atomic<HelperLog *> installedLog{nullptr};

void writeAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= n;
    }
}

void toLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    HelperLog::append(qFormatLogMessage(type, context, message).toLocal8Bit() + '\n');
}

}  // namespace

HelperLog::HelperLog(ServiceFolder folder, QString name, qint64 maxSize)
    : folder_(std::move(folder)), name_(std::move(name)), maxSize_(maxSize) {}

HelperLog::~HelperLog() {
    if (installed_) {
        qInstallMessageHandler(nullptr);
        installedLog = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
}

bool HelperLog::open() {
    QMutexLocker lock(&mutex_);
    return reopen();
}

// The caller holds mutex_. The size is read from the file, so what an earlier run left counts
// towards the cap; the standard streams move along, or they would go on writing to the renamed old
// copy.
bool HelperLog::reopen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = folder_.openForAppend(name_, 0600);
    struct stat st {};
    size_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    if (fd_ >= 0 && standardStreams_) {
        ::dup2(fd_, STDOUT_FILENO);
        ::dup2(fd_, STDERR_FILENO);
    }
    return fd_ >= 0;
}

void HelperLog::write(const QByteArray &text) {
    QMutexLocker lock(&mutex_);
    if (fd_ < 0) return;
    const qsizetype size = qMin<qsizetype>(text.size(), maxSize_);
    // With a cap of 100, 90 bytes held and 20 to write, 110 is too much: the file is renamed and
    // the new one starts with 20. Exactly 100 still fits.
    if (size_ + size > maxSize_) {
        // The folder is the helper's alone: nobody can plant anything under the old copy's name.
        ::rename(QFile::encodeName(path()).constData(), QFile::encodeName(oldCopyPath()).constData());
        if (!reopen()) return;
    }
    writeAll(fd_, text.constData(), size);
    size_ += size;
}

void HelperLog::install(bool standardStreams) {
    {
        QMutexLocker lock(&mutex_);
        standardStreams_ = standardStreams;
        if (fd_ >= 0 && standardStreams_) {
            ::dup2(fd_, STDOUT_FILENO);
            ::dup2(fd_, STDERR_FILENO);
        }
    }
    installed_ = true;
    // Set before the handler, so the first message already finds the log.
    installedLog = this;
    qInstallMessageHandler(toLog);
}

void HelperLog::append(const QByteArray &text) {
    if (HelperLog *log = installedLog.load()) return log->write(text);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

}  // namespace ov::standins
