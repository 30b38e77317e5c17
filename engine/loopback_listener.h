#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>

#include "engine_export.h"

namespace ov::engine {

// Who listens on a TCP port of this machine, asked of the kernel (its socket diagnostics, or its
// tables /proc/net/tcp and tcp6 where those do not answer; other tables when a test names them). A peer on loopback is only trusted with a secret when the socket
// that would take the connection belongs to the user it should: any local user can bind a port
// that is free.
class OV_ENGINE_EXPORT LoopbackListener {
public:
    static inline const QString kDefaultTables = QStringLiteral("/proc/net");

    // The owners (uids) of the listening sockets a connection to `address`:`port` can reach:
    // those bound to that address, to the IPv4-mapped form of it, or to any address.
    static QList<uint> owners(const QHostAddress &address, quint16 port, const QString &tables = kDefaultTables);

    // At least one socket listens there and every one of them belongs to `uid`. Blocking (it reads
    // files): call it off the UI thread.
    static bool isOwnedBy(const QHostAddress &address, quint16 port, uint uid, const QString &tables = kDefaultTables);
};

// One check of a listener serves a burst of requests: the last check is reused while it runs,
// and for kFreshFor once it has passed; a failed or older one is made again, off the calling
// thread. One instance per client; not thread-safe.
class OV_ENGINE_EXPORT ListenerCheck {
public:
    static constexpr std::chrono::milliseconds kFreshFor{1000};

    QFuture<bool> check(const QHostAddress &address, quint16 port, uint uid);

private:
    QHostAddress address_;
    quint16 port_ = 0;
    uint uid_ = 0;
    QFuture<bool> owned_;
    QElapsedTimer started_;
};

}  // namespace ov::engine
