#pragma once

#include <QCoro/QCoroTask>

namespace ov {

// What the session layer asks of the VPN service; VPNService provides it.
class VpnControl {
public:
    virtual ~VpnControl() = default;
    // Disconnects; completes when the tunnel is down. Never raises.
    virtual QCoro::Task<void> closeVPN() = 0;
};

}  // namespace ov
