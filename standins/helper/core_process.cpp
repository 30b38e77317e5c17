/*
 * Keeps one child process at a time and remembers in lastError_ how it last failed. start() ends
 * the old child first, then wires output to HelperLog and the exit to onFinished(); stop() raises
 * stopping_ while it waits, so the exit it causes is not recorded. A child that ends by itself
 * leaves process_ set until the next start() or stop(), so ask its state, not the pointer.
 */
#include "core_process.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>

#include "standins/helper/helper_log.h"

namespace ov::standins {

CoreProcess::CoreProcess(QObject *parent) : QObject(parent) {}

CoreProcess::~CoreProcess() { stop(); }

void CoreProcess::start(const QStringList &argv, const QString &workingDir, int inheritedFd) {
    stop();
    lastError_.clear();
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(workingDir);
    process_->setChildProcessModifier([inheritedFd] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Close-on-exec is cleared in the child alone, so other commands the helper starts do not
        // inherit the descriptor.
        if (inheritedFd >= 0) ::fcntl(inheritedFd, F_SETFD, 0);
    });
    connect(process_, &QProcess::readyRead, this, &CoreProcess::onOutput);
    connect(process_, &QProcess::finished, this, &CoreProcess::onFinished);
    QProcess *process = process_;
    connect(process_, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A late error from a replaced process must not be taken for the new one's.
        if (error == QProcess::FailedToStart && process == process_)
            lastError_ = QStringLiteral("cannot start the core: %1").arg(process->errorString());
    });
    process_->start(argv.first(), argv.mid(1));
    process_->waitForStarted(5000);
}

void CoreProcess::stop() {
    if (!process_) return;
    QProcess *process = process_;
    // waitForFinished() emits finished() from inside the wait, so the flag must be up before the
    // core is told to go.
    stopping_ = true;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
    stopping_ = false;
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
}

bool CoreProcess::isRunning() const { return process_ && process_->state() == QProcess::Running; }

void CoreProcess::onOutput() { HelperLog::append(process_->readAll()); }

void CoreProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    if (stopping_) return;  // a requested stop is not a failure
    if (status == QProcess::NormalExit && exitCode == 0) return;
    lastError_ = status == QProcess::CrashExit ? QStringLiteral("the core crashed; see the helper's log")
                                               : QStringLiteral("the core exited with status %1; see the helper's log").arg(exitCode);
}

}  // namespace ov::standins

#include "moc_core_process.cpp"
