#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

#include "engine_export.h"

namespace ov::engine {

// Connecting to a bus blocks until the bus answers, and without a session bus address until an
// autolaunch of one has failed: tens of milliseconds the UI thread should not wait. The
// connection is made on a pool thread; `then` runs on `context`'s thread with it (connected or
// not), and not at all once `context` is gone.
OV_ENGINE_EXPORT void connectToBus(QDBusConnection::BusType type, QObject *context,
                                   std::function<void(QDBusConnection)> then);

}  // namespace ov::engine
