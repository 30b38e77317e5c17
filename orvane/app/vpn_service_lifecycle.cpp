#include "orvane/app/vpn_service_lifecycle.h"

#include "orvane/vpn_serve/vpn_service.h"

namespace ov {

QCoro::Task<void> VpnServiceLifecycle::init() { return VPNService::shared().init(); }

void VpnServiceLifecycle::startLaunchFinishTask() { VPNService::shared().startLaunchFinishTask(); }

bool VpnServiceLifecycle::isSystemProxy() const { return VPNService::shared().isSystemProxy(); }

QCoro::Task<void> VpnServiceLifecycle::setIsSystemProxy(bool connected) {
    return VPNService::shared().setIsSystemProxy(connected);
}

QCoro::Task<void> VpnServiceLifecycle::ovExitApp() { return VPNService::shared().ovExitApp(); }

}  // namespace ov
