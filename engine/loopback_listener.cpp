#include "loopback_listener.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "engine/background_work.h"

namespace ov::engine {

namespace {

constexpr const char *kListenState = "0A";
// A table larger than this is not read to its end.
constexpr qint64 kMaxTable = 64 * 1024 * 1024;

// "0100007F" (IPv4) or 32 digits (IPv6): the address's bytes as the kernel prints them, one
// 32-bit word at a time in this machine's byte order.
std::optional<QHostAddress> decodeAddress(const QByteArray &hex) {
    if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
    quint8 bytes[16] = {};
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const quint32 value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    if (hex.size() == 8) return QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]);
    return QHostAddress(bytes);
}

bool reaches(const QHostAddress &bound, const QHostAddress &target) {
    if (bound.isEqual(target, QHostAddress::ConvertV4MappedToIPv4)) return true;
    if (bound == QHostAddress(QHostAddress::AnyIPv4) || bound == QHostAddress(QHostAddress::AnyIPv6)) return true;
    return false;
}

// The whole table in a few large reads: the kernel writes the table anew for every read, so
// small reads cost much more on a machine with many sockets.
QByteArray readTable(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray table;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (table.size() < kMaxTable) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        table.append(chunk.constData(), n);
    }
    ::close(fd);
    return table;
}

void collect(const QString &path, const QHostAddress &target, quint16 port, QList<uint> *owners) {
    const QList<QByteArray> lines = readTable(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line holds the column titles
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || fields[3] != kListenState) continue;
        const qsizetype colon = fields[1].indexOf(':');
        if (colon < 0) continue;
        bool portOk = false;
        const uint localPort = fields[1].mid(colon + 1).toUInt(&portOk, 16);
        if (!portOk || localPort != port) continue;
        const std::optional<QHostAddress> bound = decodeAddress(fields[1].left(colon));
        bool uidOk = false;
        const uint uid = fields[7].toUInt(&uidOk);
        if (bound && uidOk && reaches(*bound, target)) owners->append(uid);
    }
}

}  // namespace

QList<uint> LoopbackListener::owners(const QHostAddress &address, quint16 port, const QString &tables) {
    QList<uint> found;
    collect(QDir(tables).filePath(QStringLiteral("tcp")), address, port, &found);
    collect(QDir(tables).filePath(QStringLiteral("tcp6")), address, port, &found);
    return found;
}

bool LoopbackListener::isOwnedBy(const QHostAddress &address, quint16 port, uint uid, const QString &tables) {
    const QList<uint> found = owners(address, port, tables);
    return !found.isEmpty() && std::all_of(found.begin(), found.end(), [uid](uint owner) { return owner == uid; });
}

QFuture<bool> ListenerCheck::check(const QHostAddress &address, quint16 port, uint uid) {
    const bool same = owned_.isValid() && address_ == address && port_ == port && uid_ == uid;
    const bool passed = owned_.isFinished() && owned_.resultCount() > 0 && owned_.result();
    if (same && (!owned_.isFinished() || (passed && !started_.hasExpired(kFreshFor.count())))) return owned_;
    address_ = address;
    port_ = port;
    uid_ = uid;
    started_.start();
    owned_ = runPrompt([address, port, uid] { return LoopbackListener::isOwnedBy(address, port, uid); });
    return owned_;
}

}  // namespace ov::engine
