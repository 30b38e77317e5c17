/*
 * Subscribes to logind's sleep signal on the system bus and turns half of it into woke(): the
 * signal carries true before sleep and false after waking, and only the latter is passed on.
 */
#include "system_wake_watcher.h"

#include <QDBusConnection>

#include "engine/bus_connection.h"

namespace ov::host {

void SystemWakeWatcher::start() {
    engine::connectToBus(QDBusConnection::SystemBus, this, [this](const QDBusConnection &bus) { listen(bus); });
}

void SystemWakeWatcher::listen(QDBusConnection bus) {
    if (!bus.isConnected()) return;
    // The slot is found by its text at run time, so renaming it means changing it here too.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

void SystemWakeWatcher::onPrepareForSleep(bool goingToSleep) {
    if (!goingToSleep) emit woke();
}

}  // namespace ov::host

#include "moc_system_wake_watcher.cpp"
