#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace ov::engine {
class Messenger;
}

namespace ov::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the event loop until the worker pools are idle and what was posted before has run: the
// detached work of a test has ended or waits on something outside (a reply, a timer).
bool waitSettled(int timeoutMs = 5000);

// Waits until everything sent through `messenger` before the call, and the replies given while
// delivering it, has been delivered: a message sent earlier has had its effect by then.
bool waitDelivered(engine::Messenger &messenger, int timeoutMs = 5000);

// A loopback port on which nothing listens right now.
quint16 freeLocalPort();

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

// Collects qWarning/qCritical lines while alive.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList lines() const;
};

}  // namespace ov::test
