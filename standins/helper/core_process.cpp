#include "core_process.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace ov::standins {

CoreProcess::CoreProcess(QObject *parent) : QObject(parent) {}

CoreProcess::~CoreProcess() { stop(); }

void CoreProcess::start(const QStringList &argv, const QString &workingDir) {
    stop();
    lastError_.clear();
    lastLine_.clear();
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(workingDir);
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(process_, &QProcess::readyRead, this, &CoreProcess::onOutput);
    connect(process_, &QProcess::finished, this, &CoreProcess::onFinished);
    QProcess *process = process_;
    connect(process_, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == process_)
            lastError_ = QStringLiteral("cannot start the core: %1").arg(process->errorString());
    });
    process_->start(argv.first(), argv.mid(1));
    process_->waitForStarted(5000);
}

void CoreProcess::stop() {
    if (!process_) return;
    QProcess *process = process_;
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

void CoreProcess::onOutput() {
    const QByteArray out = process_->readAll();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty()) lastLine_ = line.trimmed();
}

void CoreProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    if (stopping_) return;  // a requested stop is not a failure
    if (status == QProcess::NormalExit && exitCode == 0) return;
    QString why = status == QProcess::CrashExit ? QStringLiteral("the core crashed")
                                                : QStringLiteral("the core exited with status %1").arg(exitCode);
    if (!lastLine_.isEmpty()) why += QStringLiteral(": ") + lastLine_;
    lastError_ = why;
}

}  // namespace ov::standins
