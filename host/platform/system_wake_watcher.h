#pragma once

#include <QDBusConnection>
#include <QObject>

namespace ov::host {

// Reports the machine waking from sleep: logind's PrepareForSleep(false) on the system bus.
class SystemWakeWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Subscribes to logind, joining the bus off this thread; without a system bus nothing is
    // ever reported.
    void start();

public slots:
    void onPrepareForSleep(bool goingToSleep);

signals:
    void woke();

private:
    void listen(QDBusConnection bus);
};

}  // namespace ov::host
