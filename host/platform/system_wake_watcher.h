#pragma once

#include <QObject>

namespace ov::host {

// Reports the machine waking from sleep: logind's PrepareForSleep(false) on the system bus.
class SystemWakeWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Subscribes to logind; without a system bus nothing is ever reported.
    void start();

public slots:
    void onPrepareForSleep(bool goingToSleep);

signals:
    void woke();
};

}  // namespace ov::host
