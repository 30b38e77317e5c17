#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace ov::host {

// Owns fire-and-forget tasks: each runs to completion though nobody awaits it, and its owner
// knows how many still run. Main thread only.
class BackgroundTasks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes over an already started task; `what` names it in the console line of a failure.
    void run(QCoro::Task<> task, QString what);

    int running() const { return running_; }

Q_SIGNALS:
    void allFinished();

private:
    static QCoro::Task<> own(QPointer<BackgroundTasks> self, QCoro::Task<> task, QString what);

    int running_ = 0;
};

}  // namespace ov::host
