#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace ov {

// What the shell asks of the VPN service (VPNService): its handler of the host's calls, the
// launch-finished step, the connected flag and the way out of the process. The VPN service
// installs its implementation; until then BasicVpnLifecycle stands in.
class VpnLifecycle {
public:
    virtual ~VpnLifecycle() = default;

    // VPNService.init: installs the handler of the host's calls.
    virtual QCoro::Task<void> init() = 0;
    // Marks the launch finished (VPNService.startLaunchFinishTask).
    virtual void startLaunchFinishTask() = 0;
    // The connected flag "system_proxy".
    virtual bool isSystemProxy() const = 0;
    virtual QCoro::Task<void> setIsSystemProxy(bool connected) = 0;
    // Disconnects when connected, then ends the process through the host's "exitApp".
    virtual QCoro::Task<void> ovExitApp() = 0;

    static VpnLifecycle &shared();
    // Installs `lifecycle` and returns the previous one; nullptr puts back the basic one.
    static std::unique_ptr<VpnLifecycle> replaceShared(std::unique_ptr<VpnLifecycle> lifecycle);
};

}  // namespace ov
