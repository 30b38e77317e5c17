/*
 * Fills a HomeServices with captureless lambdas over the application's shared objects. Each one
 * looks up what it needs when it is called, so building the struct starts nothing, and an instance
 * replaced later is the one used. Sign-in and the node reload are started detached, while the
 * calls that start or close the VPN, report or ask for the core return their result to the caller.
 */
#include "orvane/app/app_home_services.h"

#include <QDateTime>
#include <QNetworkInformation>
#include <QTimer>

#include "orvane/app/engine_startup.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_device_online_sync.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

// Takes the string by value: the coroutine frame then owns a copy, where a reference could dangle
// after the first suspension.
QCoro::Task<void> reportOnOff(QString operation) {
    co_await OVDeviceOnlineSync::shared().report(operation);
}

}  // namespace

HomeServices appHomeServices() {
    HomeServices s;
    s.networkAvailable = [] {
        QNetworkInformation *info = QNetworkInformation::instance();
        // Without a loaded backend there is no instance, and that counts as online. So does every
        // reachability other than Disconnected, Unknown included, so a missing answer does not
        // block connecting.
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    };
    s.signedIn = [] { return OVUser::shared().isLoggedIn(); };
    s.openSignIn = [] { startDetached(OVPassport::shared().login(), "sign-in sheet"); };
    s.userInfo = [] { return OVUser::shared().userInfo(); };
    s.deviceId = [] { return OVCommonUtils::shared().ovGetDevId(); };
    s.deviceInfo = [] { return OVCommonUtils::shared().ovGetCurrentDeviceInfo(); };
    s.deviceDiyName = [](const QString &deviceId) -> std::optional<QString> {
        const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
        // No user record, no device list and no matching id all end in nullopt; the first entry
        // with the id wins.
        if (!info || !info->userDeviceDetailList) return std::nullopt;
        for (const UserDeviceDetailList &device : *info->userDeviceDetailList) {
            if (device.deviceId == deviceId) return device.deviceDiyName;
        }
        return std::nullopt;
    };
    s.startVPN = [] { return VPNService::shared().startVPN(); };
    s.closeVPN = [] { return VPNService::shared().closeVPN(); };
    s.report = [](const QString &operation) { return reportOnOff(operation); };
    s.reloadNodes = [] { startDetached(NodeListLogic::shared().getNodes(), "node list"); };
    s.toast = [](const QString &message) { OVToast::show(message); };
    s.showDeviceLimit = [](qint64 allowed) {
        CommonAlertWidget::show(S::current().home_connecting_limit(QString::number(allowed)), S::current().common_tip());
    };
    s.schedule = [](std::chrono::milliseconds delay, std::function<void()> fire) {
        // The application object as context drops the call once it is gone and runs it on that
        // object's thread. No handle comes back, so a caller that may lose interest has to check
        // for that inside `fire`.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fire));
    };
    s.setManagerConnected = [](bool connected) {
        // Creates and registers the manager if there is none yet, so a state set early is still
        // there for a later lookup.
        VPNManager *manager =
            ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
        // Set before update(), so that whatever update() sets off finds the new value.
        manager->setIsConnected(connected);
        manager->update();
    };
    s.connectOnStart = [] { return OVSingBox::shared().settings().connectVPNWhenAppStart; };
    s.coreRunning = [] { return EngineStartup::shared().fetchSingboxVPNCoreRunning(); };
    // Wall-clock time, which can jump when the system clock is changed.
    s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return s;
}

}  // namespace ov
