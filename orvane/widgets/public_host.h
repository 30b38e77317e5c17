#pragma once

#include <QHostAddress>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace ov {

// Whether an address named by the service may be fetched: only public hosts, never this machine
// or a local network (loopback only when OV_ALLOW_LOOPBACK_HTTP is "1", for the stand-ins). Refused
// are loopback, private, shared, link-local, benchmarking, documentation, discard-only, multicast
// and reserved addresses, also inside the IPv4-mapped, IPv4-translated, IPv4-compatible, NAT64 and
// 6to4 forms. Pictures (the image cache) and page previews are fetched only after this check.
class PublicHost {
public:
    static bool isAllowedAddress(const QHostAddress &address);
    // Whether `host` (a name or an address) has only such addresses; a name that does not
    // resolve within `limit` has none. UI thread.
    static QCoro::Task<bool> check(QString host, std::chrono::milliseconds limit);
};

}  // namespace ov
