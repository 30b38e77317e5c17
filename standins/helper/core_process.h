#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ov::standins {

// The one proxy core the helper keeps running. Its output goes to the helper's log and nowhere
// else: the core runs as root and may have read what its caller must not see, so "lastError"
// tells only how it ended.
class CoreProcess : public QObject {
    Q_OBJECT
public:
    explicit CoreProcess(QObject *parent = nullptr);
    ~CoreProcess() override;

    // Stops a running core first. The core dies with the helper, whatever way the helper ends.
    // `inheritedFd` (when not -1) stays open in the core under its own number.
    void start(const QStringList &argv, const QString &workingDir, int inheritedFd = -1);
    // Terminates the core and waits briefly for it; kills it when it does not go.
    void stop();

    bool isRunning() const;
    QString lastError() const { return lastError_; }

private:
    void onOutput();
    void onFinished(int exitCode, QProcess::ExitStatus status);

    QProcess *process_ = nullptr;
    QString lastError_;
    bool stopping_ = false;
};

}  // namespace ov::standins
