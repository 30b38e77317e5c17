/*
 * Fills the table of callbacks through which the home controller reaches the rest of the
 * application. Most entries look up their shared object when called, not when the table is built,
 * so building it starts no request and opens no dialog. Entries that return a task let the caller
 * await the outcome, while those wrapped in startDetached return at once and report nothing back.
 * The longer entries are the free functions above the table, which cover the network check, the
 * device report, renaming nodes and the dialogs.
 */
#include "orvane/pages/home/app_home_services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <optional>

#include "engine/clock.h"
#include "orvane/app/engine_startup.h"
#include "orvane/dialogs/ov_dialog_global_notice.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/ov_device_online_sync.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/upgrade/upgrade_service.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/ov_notification_route.h"
#include "orvane/route/routes.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/netlink_link_watch.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

// How long after selecting the Mine tab the device page opens.
constexpr std::chrono::milliseconds kDevicePageDelay{10};

bool networkAvailable() {
    // An unknown state never refuses a connect on a guess.
    const std::optional<QStringList> kinds = NetlinkLinkWatch::currentKinds();
    // Only a list holding exactly the "none" kind refuses. An unknown state, an empty list, or
    // "none" beside another kind all count as available.
    return !kinds || *kinds != QStringList{ConnectivityMonitor::kNone};
}

// Swallows every failure, so a caller awaiting the report carries on as if it had succeeded. The
// operation is taken by value to stay alive while the task is suspended.
QCoro::Task<void> report(QString operation) {
    try {
        co_await OVDeviceOnlineSync::shared().report(operation);
    } catch (...) {
        // The report is stored and retried on its own.
    }
}

QCoro::Task<void> checkUpgrade() { co_await UpgradeService::shared().checkUpgrade(false, false); }

QCoro::Task<void> renameNodesForLanguage() {
    const QList<NodeModel> nodes = co_await OVAllReq::ovGetNodes();
    // Guarded because the list controller may go while showNodes is suspended; it is tested again
    // before its nodes and manager are used.
    const QPointer<NodeListLogic> list(&NodeListLogic::shared());
    // An unchanged list (the same decoding) keeps its grouping and names.
    if (!co_await list->showNodes(nodes) || !list) co_return;
    VPNManager &manager = list->vpnManager();
    const QString ip = manager.curNode().ip();
    if (ip.isEmpty()) co_return;
    // The ip address identifies the current node here, because names differ between languages. The
    // first match wins, and when no node has that ip the current node stays as it was.
    for (const NodePtr &node : list->allNodes()) {
        if (node->ip() == ip) {
            // The current node takes the new language's names.
            manager.setCurNode(*node);
            manager.update();
            break;
        }
    }
}

void showDeviceLimit(qint64 allowed) {
    CommonAlertWidget::Options options;
    options.showLeftBtn = false;
    options.rightBtnTitle = S::current().manage_devices();
    options.rightBtnTapped = [] {
        ShellTabs *tabs = ShellTabs::locate();
        if (!tabs) return;
        tabs->toDesktopProfilePage();
        // The shell is looked up again after the delay, since it may have gone in between. The
        // application object is the context because the dialog holding this callback may be closed
        // by then.
        Clock::shared().schedule(kDevicePageDelay, QCoreApplication::instance(), [] {
            if (ShellTabs *shown = ShellTabs::locate()) shown->toNamed(Routes::deviceManage);
        });
    };
    CommonAlertWidget::show(S::current().home_connecting_limit(QString::number(allowed)),
                            S::current().maximum_device_remind_title(), std::move(options));
}

// onClosed must be callable, as it is invoked without a check. It also runs when the dialog gets
// no overlay entry, so whoever waits for the notice to end is not left waiting.
void showNotice(const OVPopNoticeModel &notice, std::function<void()> onTap, std::function<void()> onClosed) {
    auto *dialog = new OVDialogGlobalNotice(QUrl(notice.noticeContent), std::move(onTap), {});
    OverlayEntry *entry = dialog->push(QColor::fromRgba(DialogOptions::kDefaultBarrier));
    if (!entry) {
        onClosed();
        return;
    }
    QObject::connect(entry, &OverlayEntry::closed, entry, [onClosed = std::move(onClosed)] { onClosed(); });
}

}  // namespace

HomeServices appHomeServices() {
    HomeServices s;
    s.networkAvailable = &networkAvailable;
    s.signedIn = [] { return OVUser::shared().isLoggedIn(); };
    s.openSignIn = [] { startDetached(OVPassport::shared().login(), "sign-in sheet"); };
    s.userInfo = [] { return OVUser::shared().userInfo(); };
    s.deviceId = [] { return OVCommonUtils::shared().ovGetDevId(); };
    s.deviceInfo = [] { return OVCommonUtils::shared().ovGetCurrentDeviceInfo(); };
    s.deviceDiyName = [](const QString &id) { return OVUser::shared().getLocalDeviceDiyName(id); };
    s.startVPN = [] { return VPNService::shared().startVPN(); };
    s.closeVPN = [] { return VPNService::shared().closeVPN(); };
    s.report = &report;
    s.reloadNodes = [] { startDetached(NodeListLogic::shared().getNodes(), "node list reload"); };
    s.toast = [](const QString &message) { OVToast::show(message); };
    s.showDeviceLimit = &showDeviceLimit;
    // A manager is created when none is registered yet, so a connection change that comes before
    // any other user of the manager is still recorded.
    s.setManagerConnected = [](bool connected) {
        VPNManager *manager = ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
        manager->setIsConnected(connected);
        manager->update();
    };
    s.connectOnStart = [] { return OVSingBox::shared().settings().connectVPNWhenAppStart; };
    s.coreRunning = [] { return EngineStartup::shared().fetchSingboxVPNCoreRunning(); };
    s.checkUpgrade = &checkUpgrade;
    s.fetchUserInfo = [] { startDetached(OVUser::shared().fetchUserInfo(), "user record refresh"); };
    s.renameNodesForLanguage = &renameNodesForLanguage;
    // The home page is the tab with index 0, so reordering the tabs would need a change here.
    s.homeTabSelected = [] { return MainTabViewLogic::obtain()->state.curIndex == 0; };
    s.popNotice = [] { return OVAllReq::ovPopNotice(); };
    s.urgentNotice = [] { return OVAllReq::ovGetUrgentNotice(); };
    s.showNotice = &showNotice;
    s.openNoticeTarget = [](const QString &target) { OVNotificationRoute::toPage(target); };
    return s;
}

}  // namespace ov
