#include "loopback_listener.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include "engine/threads.h"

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

#ifdef Q_OS_LINUX
// Whether the kernel marks the IPv6 socket of `header` as taking IPv6 alone (IPV6_V6ONLY): such
// a socket on [::] shares its port with an IPv4 listener and never sees an IPv4 connection.
bool takesIPv6Only(const nlmsghdr *header) {
    int left = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof(inet_diag_msg)));
    const char *first = static_cast<const char *>(NLMSG_DATA(header)) + NLMSG_ALIGN(sizeof(inet_diag_msg));
    for (auto *attribute = reinterpret_cast<const rtattr *>(first); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
            return *static_cast<const quint8 *>(RTA_DATA(attribute)) != 0;
    }
    return false;
}

// Appends the owners of the listening sockets of `family` on `port` that reach `target`, asked
// of the kernel over its socket-diagnostics interface; false when it does not answer.
bool askKernel(int fd, int family, const QHostAddress &target, quint16 port, QList<uint> *owners) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    message.request.id.idiag_sport = htons(port);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) < 0) return false;
    bool isIPv4 = false;
    target.toIPv4Address(&isIPv4);  // also true of the IPv4-mapped form
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return false;
        int left = int(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE) return true;
            if (header->nlmsg_type == NLMSG_ERROR) return false;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
            const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            if (ntohs(socket->id.idiag_sport) != port) continue;
            const QHostAddress bound = family == AF_INET ? QHostAddress(ntohl(socket->id.idiag_src[0]))
                                                         : QHostAddress(reinterpret_cast<const quint8 *>(socket->id.idiag_src));
            if (family == AF_INET6 && isIPv4 && takesIPv6Only(header)) continue;
            if (reaches(bound, target)) owners->append(socket->idiag_uid);
        }
    }
}

// Reading /proc/net/tcp walks every bucket of the kernel's table of connections, milliseconds of
// a core on a machine with much memory; the kernel answers a question about listening sockets
// from its much smaller table of those.
std::optional<QList<uint>> kernelOwners(const QHostAddress &target, quint16 port) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    QList<uint> found;
    const bool answered = askKernel(fd, AF_INET, target, port, &found) && askKernel(fd, AF_INET6, target, port, &found);
    ::close(fd);
    if (!answered) return std::nullopt;
    return found;
}
#endif

}  // namespace

QList<uint> LoopbackListener::owners(const QHostAddress &address, quint16 port, const QString &tables) {
#ifdef Q_OS_LINUX
    if (tables == kDefaultTables) {
        if (std::optional<QList<uint>> found = kernelOwners(address, port)) return *found;
    }
#endif
    QList<uint> found;
    collect(QDir(tables).filePath(QStringLiteral("tcp")), address, port, &found);
    collect(QDir(tables).filePath(QStringLiteral("tcp6")), address, port, &found);
    return found;
}

bool LoopbackListener::isOwnedBy(const QHostAddress &address, quint16 port, uint uid, const QString &tables) {
    const QList<uint> found = owners(address, port, tables);
    return !found.isEmpty() && std::all_of(found.begin(), found.end(), [uid](uint owner) { return owner == uid; });
}

QFuture<bool> LoopbackListener::check(const QHostAddress &address, quint16 port, uint uid) {
    return engine::async([address, port, uid] { return isOwnedBy(address, port, uid); });
}

}  // namespace ov::engine
