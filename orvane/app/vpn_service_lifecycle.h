#pragma once

#include "orvane/app/vpn_lifecycle.h"

namespace ov {

// The shell's lifecycle carried out by the VPN service (VPNService::shared()).
class VpnServiceLifecycle : public VpnLifecycle {
public:
    QCoro::Task<void> init() override;
    void startLaunchFinishTask() override;
    bool isSystemProxy() const override;
    QCoro::Task<void> setIsSystemProxy(bool connected) override;
    QCoro::Task<void> ovExitApp() override;
};

}  // namespace ov
