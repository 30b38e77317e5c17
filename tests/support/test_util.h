#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace ov::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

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
