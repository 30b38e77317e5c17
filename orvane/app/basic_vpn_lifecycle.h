#pragma once

#include <chrono>

#include "orvane/app/vpn_lifecycle.h"

namespace ov {

// The lifecycle the shell needs when no VPN service is installed: the host's terminate and
// reopen calls are answered, the connected flag is the preference "system_proxy", and leaving
// asks the home page to disconnect, waits for it behind "Exiting, please wait", clears the flag
// and sends "exitApp". UI thread only.
class BasicVpnLifecycle : public VpnLifecycle {
public:
    static constexpr std::chrono::milliseconds kExitWait{2000};

    explicit BasicVpnLifecycle(std::chrono::milliseconds exitWait = kExitWait) : exitWait_(exitWait) {}

    QCoro::Task<void> init() override;
    void startLaunchFinishTask() override { launchFinished_ = true; }
    bool isSystemProxy() const override;
    QCoro::Task<void> setIsSystemProxy(bool connected) override;
    QCoro::Task<void> ovExitApp() override;

    bool isLaunchFinished() const { return launchFinished_; }

private:
    std::chrono::milliseconds exitWait_;
    bool launchFinished_ = false;
};

}  // namespace ov
