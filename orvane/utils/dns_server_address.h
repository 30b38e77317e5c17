#pragma once

#include <QString>

#include <optional>

namespace ov {

// One DNS server as a setting or the account names it, read in the forms the proxy core knows:
// "local"; a bare address or host, with an optional port (UDP); "<scheme>://host[:port][/path]"
// with the scheme udp, tcp, tls, https, quic or h3 (any letter case); "dhcp://auto" or
// "dhcp://<link>". Hosts are IP addresses (IPv6 in brackets after a scheme) or host names of at
// most 253 characters in labels of at most 63 letters, digits and inner hyphens; a host made of
// digits and dots only must be an IPv4 address.
struct DnsServerAddress {
    QString type;       // "local", "udp", "tcp", "tls", "https", "quic", "h3" or "dhcp"
    QString host;       // empty for "local" and "dhcp"
    int port = 0;       // 0: the type's own
    QString path;       // after the host, "/" included; empty when none was given
    QString interface;  // "dhcp": the link; empty for "auto"
    bool bare = false;  // written without a scheme

    bool hostIsName() const;
    static std::optional<DnsServerAddress> parse(const QString &text);
    // A bare address (no port) or a host-name check shared with the other entry pages.
    static bool isIpAddress(const QString &text);
    static bool isHostName(const QString &text);
};

}  // namespace ov
