#include "system_wake_watcher.h"

#include <QDBusConnection>

namespace ov::host {

void SystemWakeWatcher::start() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

void SystemWakeWatcher::onPrepareForSleep(bool goingToSleep) {
    if (!goingToSleep) emit woke();
}

}  // namespace ov::host

#include "moc_system_wake_watcher.cpp"
