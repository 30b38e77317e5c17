#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ov::standins {

// The one proxy core the helper keeps running. Its output goes to the helper's own stderr; the
// last line it wrote before failing becomes the "lastError" of the helper's "info".
class CoreProcess : public QObject {
    Q_OBJECT
public:
    explicit CoreProcess(QObject *parent = nullptr);
    ~CoreProcess() override;

    // Stops a running core first. The core dies with the helper, whatever way the helper ends.
    void start(const QStringList &argv, const QString &workingDir);
    // Terminates the core and waits briefly for it; kills it when it does not go.
    void stop();

    bool isRunning() const;
    QString lastError() const { return lastError_; }

private:
    void onOutput();
    void onFinished(int exitCode, QProcess::ExitStatus status);

    QProcess *process_ = nullptr;
    QString lastError_;
    QString lastLine_;
    bool stopping_ = false;
};

}  // namespace ov::standins
