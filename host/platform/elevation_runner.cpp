/*
 * Starts a program as a child process, directly for root and otherwise through pkexec, blocks
 * until it ends and folds the result into one ElevationOutcome.
 */
#include "elevation_runner.h"

#include <QProcess>

#include <unistd.h>

namespace ov::host {

ElevationOutcome runAndWait(const QString &program, const QStringList &arguments) {
    ElevationOutcome outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);  // stdout to our console
    process.start(program, arguments);
    // Here -1 means no time limit. When the start fails, as with a missing binary, the outcome
    // keeps started false and exitCode -1.
    if (!process.waitForStarted(-1)) {
        outcome.message = process.errorString();
        return outcome;
    }
    outcome.started = true;
    process.waitForFinished(-1);  // the user may take their time at the prompt
    outcome.message = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit) {
        if (outcome.message.isEmpty()) outcome.message = process.errorString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    // A silent failure still gets a text: exit code 3 with empty stderr gives "exited with status
    // 3".
    if (outcome.exitCode != 0 && outcome.message.isEmpty())
        outcome.message = QStringLiteral("exited with status %1").arg(outcome.exitCode);
    return outcome;
}

bool PkexecElevationRunner::elevates() const { return ::geteuid() != 0; }

ElevationOutcome PkexecElevationRunner::run(const QString &program, const QStringList &arguments) {
    if (!elevates()) return runAndWait(program, arguments);
    return runAndWait(QStringLiteral("pkexec"), QStringList{program} + arguments);
}

}  // namespace ov::host
