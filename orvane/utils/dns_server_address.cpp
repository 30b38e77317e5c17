/*
 * Parses the text of a DNS server setting into its type, host, port and path, or gives nullopt
 * when a part is malformed. parse settles the scheme first, handles "local" and "dhcp" on their
 * own, cuts off the path, and leaves the rest to splitHost. splitHost accepts a host only through
 * the same address and name checks that the public helpers use. No name is looked up; the checks
 * look at the text alone.
 */
#include "orvane/utils/dns_server_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ov {

namespace {

const QStringList &remoteSchemes() {
    static const QStringList schemes = {QStringLiteral("udp"),   QStringLiteral("tcp"),  QStringLiteral("tls"),
                                        QStringLiteral("https"), QStringLiteral("quic"), QStringLiteral("h3")};
    return schemes;
}

// Four decimal parts of 0-255 without leading zeros: what the core's address parser takes.
bool isIpv4(const QString &text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}")));
    return form.match(text).hasMatch();
}

bool isIpv6(const QString &text) {
    // The colon test keeps out IPv4 forms that QHostAddress would also parse. Zone suffixes such
    // as "%eth0" and brackets are refused here, so splitHost must strip the brackets before
    // calling.
    if (!text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('['))) return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// "1".."65535" in decimal; 0 otherwise.
int portOf(const QString &text) {
    // Five digits at most keep toInt from overflowing; 70000 still passes the pattern and is
    // refused by the range check.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    if (!digits.match(text).hasMatch()) return 0;
    const int port = text.toInt();
    return port <= 65535 ? port : 0;
}

// Linux link names hold at most 15 characters.
bool isLinkName(const QString &text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,15}")));
    return form.match(text).hasMatch();
}

// Host and optional port: "host", "host:port", "[v6]", "[v6]:port"; after no scheme also a bare
// IPv6 address. False when the host is neither an address nor a host name, or the port is bad.
bool splitHost(const QString &text, bool bare, QString *host, int *port) {
    *port = 0;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        // "[::1]:853" gives the host "::1" and the rest ":853", from which the port text is "853".
        // Text after the bracket that does not start with a colon is refused.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        *host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) return false;
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
        if (!isIpv6(*host)) return false;
    } else if (bare && isIpv6(text)) {
        *host = text;
        // Each colon belongs to the address here, so an unbracketed IPv6 address cannot carry a
        // port.
        return true;
    } else {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        hasPort = colon >= 0;
        *host = hasPort ? text.left(colon) : text;
        portText = hasPort ? text.mid(colon + 1) : QString();
        if (!isIpv4(*host) && !DnsServerAddress::isHostName(*host)) return false;
    }
    // The assignment inside the test is intended: portOf answers 0 for bad text, so "host:" and
    // "host:0" fail, while a host without a colon keeps port 0.
    if (hasPort && !(*port = portOf(portText))) return false;
    return true;
}

}  // namespace

bool DnsServerAddress::isIpAddress(const QString &text) { return isIpv4(text) || isIpv6(text); }

bool DnsServerAddress::isHostName(const QString &text) {
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    static const QRegularExpression numeric(QRegularExpression::anchoredPattern(QStringLiteral("[0-9.]+")));
    if (text.isEmpty() || text.size() > 253 || numeric.match(text).hasMatch()) return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    // split keeps empty parts, and an empty label does not match, so "a..b" and a trailing dot are
    // refused.
    return std::all_of(labels.cbegin(), labels.cend(), [](const QString &l) { return label.match(l).hasMatch(); });
}

bool DnsServerAddress::hostIsName() const { return !host.isEmpty() && !isIpAddress(host); }

std::optional<DnsServerAddress> DnsServerAddress::parse(const QString &text) {
    DnsServerAddress address;
    // This match is exact and case-sensitive, unlike the schemes, which are lowered below.
    if (text == QLatin1String("local")) {
        address.type = QStringLiteral("local");
        return address;
    }
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    QString rest = text;
    if (schemeEnd < 0) {
        address.type = QStringLiteral("udp");
        address.bare = true;
    } else {
        address.type = text.left(schemeEnd).toLower();
        rest = text.mid(schemeEnd + 3);
    }
    if (address.type == QLatin1String("dhcp")) {
        // "auto" leaves interface empty, which is how callers tell it from a named link.
        if (rest != QLatin1String("auto")) {
            if (!isLinkName(rest)) return std::nullopt;
            address.interface = rest;
        }
        return address;
    }
    if (!remoteSchemes().contains(address.type)) return std::nullopt;
    if (!address.bare) {
        // The path must go before splitHost runs, since a colon inside it could otherwise be read
        // as the port separator. Bare text is not cut, so a slash there makes the host check fail.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            address.path = rest.mid(slash);
            rest.truncate(slash);
            static const QRegularExpression blank(QStringLiteral("[\\s\\x00-\\x1f\\x7f]"));
            if (address.path.contains(blank)) return std::nullopt;
        }
    }
    if (!splitHost(rest, address.bare, &address.host, &address.port)) return std::nullopt;
    return address;
}

}  // namespace ov
