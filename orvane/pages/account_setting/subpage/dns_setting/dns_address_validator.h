#pragma once

#include <QString>

namespace ov {

// Whether a typed DNS server is one the core can take: "local", an IPv4 or IPv6 address, or a
// scheme the core knows followed by a host, an optional port and path (DnsServerAddress). The
// text is taken as typed: blanks around it make it invalid.
class DnsAddressValidator {
public:
    static bool isValidIpAddress(const QString &text);
};

}  // namespace ov
