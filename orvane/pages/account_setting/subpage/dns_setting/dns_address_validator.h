#pragma once

#include <QString>

namespace ov {

// Whether a typed DNS server is one the configuration can take: "local", an IPv4 address (digit
// counts only), an IPv6 address, or a scheme followed by a host, an optional port and path. The
// text is taken as typed: blanks around it make it invalid.
class DnsAddressValidator {
public:
    static bool isValidIpAddress(const QString &text);
};

}  // namespace ov
