#include "engine/bus_connection.h"

#include <QFutureWatcher>

#include "engine/threads.h"

namespace ov::engine {

void connectToBus(QDBusConnection::BusType type, QObject *context, std::function<void(QDBusConnection)> then) {
    // The watcher belongs to the context: when the context goes first, no answer is delivered.
    auto *watcher = new QFutureWatcher<QDBusConnection>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)] {
        then(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(engine::async([type] {
        return type == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    }));
}

}  // namespace ov::engine
