#include "orvane/widgets/public_host.h"

#include <QHostInfo>
#include <QObject>

#include <QCoro/QCoroSignal>

#include "engine/clock.h"

namespace ov {

namespace {

bool loopbackAllowed() { return qgetenv("OV_ALLOW_LOOPBACK_HTTP") == "1"; }

// A public IPv4 address: not "this network", private, shared, loopback (unless allowed),
// link-local, protocol assignments, documentation, 6to4 relay, benchmarking, multicast or
// reserved (broadcast included).
bool isPublicIPv4(quint32 a) {
    const auto in = [a](quint32 network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
    if (in(0x7F000000, 8)) return loopbackAllowed();
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0xA9FE0000, 16) || in(0xAC100000, 12) ||
             in(0xC0000000, 24) || in(0xC0000200, 24) || in(0xC0586300, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) ||
             in(0xC6336400, 24) || in(0xCB007100, 24) || in(0xE0000000, 4) || in(0xF0000000, 4));
}

// Answers a host name lookup as a signal a coroutine can wait on.
class HostLookup : public QObject {
    Q_OBJECT
public:
    void start(const QString &host) { QHostInfo::lookupHost(host, this, &HostLookup::finish); }
    // No answer in time: no address.
    void giveUp() { emit done({}); }
signals:
    void done(QList<QHostAddress> addresses);

private:
    void finish(const QHostInfo &info) { emit done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>()); }
};

}  // namespace

bool PublicHost::isAllowedAddress(const QHostAddress &address) {
    if (address.isNull()) return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also the IPv4-mapped form
    if (isV4) return isPublicIPv4(v4);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    const auto word = [&v6](int i) { return quint16(v6[2 * i] << 8 | v6[2 * i + 1]); };
    const auto embedded = [&v6](int at) {
        return quint32(v6[at]) << 24 | quint32(v6[at + 1]) << 16 | quint32(v6[at + 2]) << 8 | v6[at + 3];
    };
    if (address.isLoopback()) return loopbackAllowed();
    const bool zeroTop = word(0) == 0 && word(1) == 0 && word(2) == 0 && word(3) == 0;
    // ::/96: the unspecified address and the IPv4-compatible form.
    if (zeroTop && word(4) == 0 && word(5) == 0) return isPublicIPv4(embedded(12));
    // The IPv4-translated form ::ffff:0:a.b.c.d lives only inside translators, and the
    // discard-only prefix 100::/64 reaches nothing.
    if (zeroTop && word(4) == 0xffff && word(5) == 0) return false;
    if (word(0) == 0x100 && word(1) == 0 && word(2) == 0 && word(3) == 0) return false;
    // NAT64 (64:ff9b::/96) and 6to4 (2002::/16) reach the IPv4 address they carry.
    if (word(0) == 0x64 && word(1) == 0xff9b && word(2) == 0 && word(3) == 0 && word(4) == 0 && word(5) == 0)
        return isPublicIPv4(embedded(12));
    if (word(0) == 0x2002) return isPublicIPv4(embedded(2));
    // Local-use NAT64, Teredo, documentation (2001:db8::/32, 3fff::/20) and benchmarking prefixes.
    if ((word(0) == 0x64 && word(1) == 0xff9b) || (word(0) == 0x2001 && word(1) == 0) || (word(0) == 0x2001 && word(1) == 0xdb8) ||
        (word(0) == 0x3fff && word(1) < 0x1000) || (word(0) == 0x2001 && word(1) == 0x2 && word(2) == 0)) {
        return false;
    }
    // Unique local fc00::/7, link-local fe80::/10, site-local fec0::/10, multicast ff00::/8.
    if ((v6[0] & 0xfe) == 0xfc || v6[0] == 0xfe || v6[0] == 0xff) return false;
    return true;
}

QCoro::Task<bool> PublicHost::check(QString host, std::chrono::milliseconds limit) {
    QHostAddress literal;
    if (literal.setAddress(host)) co_return isAllowedAddress(literal);
    HostLookup lookup;
    ClockTimer giveUp;
    giveUp.start(limit, [&lookup] { lookup.giveUp(); });
    lookup.start(host);
    auto answering = qCoro(&lookup, &HostLookup::done);
    const QList<QHostAddress> answered = co_await answering;
    if (answered.isEmpty()) co_return false;
    for (const QHostAddress &address : answered)
        if (!isAllowedAddress(address)) co_return false;
    co_return true;
}

}  // namespace ov

#include "public_host.moc"
