#include "orvane/pages/account_setting/subpage/dns_setting/dns_address_validator.h"

#include "orvane/utils/dns_server_address.h"

namespace ov {

bool DnsAddressValidator::isValidIpAddress(const QString &text) {
    const std::optional<DnsServerAddress> address = DnsServerAddress::parse(text);
    if (!address) return false;
    // Without a scheme only a plain address: a port or a host name needs the scheme form.
    return !address->bare || DnsServerAddress::isIpAddress(text);
}

}  // namespace ov
