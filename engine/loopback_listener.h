#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QString>

#include "engine_export.h"

namespace ov::engine {

// Who listens on a TCP port of this machine, asked of the kernel (its socket diagnostics, or its
// tables /proc/net/tcp and tcp6 where those do not answer; other tables when a test names them).
// A peer on loopback is only trusted with a secret when the socket that would take the connection
// belongs to the user it should: any local user can bind a port that is free.
class OV_ENGINE_EXPORT LoopbackListener {
public:
    static inline const QString kDefaultTables = QStringLiteral("/proc/net");

    // The owners (uids) of the listening sockets a connection to `address`:`port` can reach:
    // those bound to that address, to the IPv4-mapped form of it, or to any address. An IPv6
    // socket that takes IPv6 alone reaches no IPv4 address; the tables do not tell which sockets
    // those are, so there every IPv6 socket on any address counts.
    static QList<uint> owners(const QHostAddress &address, quint16 port, const QString &tables = kDefaultTables);

    // At least one socket listens there and every one of them belongs to `uid`. Blocking (it reads
    // files): call it off the UI thread.
    static bool isOwnedBy(const QHostAddress &address, quint16 port, uint uid, const QString &tables = kDefaultTables);

    // isOwnedBy() off the calling thread, for one connection about to be made. Never reuse an
    // answer for a later connection: the port can change hands at any moment.
    static QFuture<bool> check(const QHostAddress &address, quint16 port, uint uid);
};

}  // namespace ov::engine
