/*
 * Wires the node-list controller to the real application: each function field gets a lambda or a
 * coroutine that forwards to the object owning the job. These look up the singletons, the home
 * controller, the tabs and the host channel when called and capture none of them, so the table can
 * be filled before they exist. The home controller, the tabs and the channel may be missing; a
 * call then does nothing, or answers false where a truth is asked.
 */
#include "orvane/pages/node_list/node_list_services.h"

#include <QPointer>
#include <QTimer>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/node_list/global_switch_confirm.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/link_policy.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

// A run that a newer one replaced answers none: its results are not shown.
QCoro::Task<std::optional<QList<OutboundDelayItem>>> runLatencyTests(QStringList names) {
    const DelayTestRun run = co_await OVSingBox::shared().ovTestAllProxies(std::move(names));
    if (run.cancelled) co_return std::nullopt;
    co_return run.items;
}

// By value, so the coroutine frame owns the text and the caller's string may go before the request
// ends.
QCoro::Task<void> sendSwitchReport(QString nodeIp) { co_await OVAllReq::ovReportNodeSwitch(std::move(nodeIp)); }

QCoro::Task<void> connectThroughHome() {
    // With no home controller registered the task simply completes, so awaiting it does not prove
    // that a connection was made.
    if (HomePageLogic *home = ControllerRegistry::shared().find<HomePageLogic>()) co_await home->switchOn();
}

QCoro::Task<void> openSupport() {
    LinkPolicy::supportChat();
    // Makes this a coroutine, as the field's type asks; there is nothing to wait for.
    co_return;
}

void sendToHost(const QString &method, const QVariant &arguments,
                std::function<void(const engine::MethodResponse &)> onResponse = {}) {
    // Without a channel `onResponse` is dropped uncalled, so a caller must not wait for it.
    if (std::optional<engine::MethodChannel> channel = OrVaneChannel::shared())
        channel->invokeMethod(method, arguments, std::move(onResponse));
}

}  // namespace

NodeListServices NodeListServices::standard() {
    NodeListServices services;
    services.signedIn = [] { return OVUser::shared().isLoggedIn(); };
    services.openSignIn = [] { startDetached(OVPassport::shared().login(), "sign-in sheet"); };
    services.toast = [](const QString &message) { OVToast::show(message); };
    services.switchModeAndNode = [] { return OVSingBox::shared().ovSwitchModeAndNode(); };
    services.testAllProxies = runLatencyTests;
    services.reportNodeSwitch = sendSwitchReport;
    services.homeSwitchedOn = [] {
        HomePageLogic *home = ControllerRegistry::shared().find<HomePageLogic>();
        return home && home->state().switchState();
    };
    services.switchOn = connectThroughHome;
    services.showHomeTab = [] {
        if (ShellTabs *tabs = ShellTabs::locate()) tabs->toDesktopHomePage();
    };
    services.storeBuild = [] { return OVSingBoxMacOS::shared().isStoreVersion(); };
    services.setIsSmartNode = [](bool smart) { sendToHost(QStringLiteral("setIsSmartNode"), smart); };
    services.backCNModeEnabled = [] { return OVSingBox::shared().settings().backCNModeEnable; };
    services.confirmGlobal = [] { return GlobalSwitchConfirm::ask(); };
    services.contactCustomer = openSupport;
    services.checkServiceRunning = [](std::function<void(bool)> onAnswer) {
        sendToHost(QStringLiteral("check_service_running"), {},
                   [onAnswer = std::move(onAnswer)](const engine::MethodResponse &response) {
                       // Only a real Bool counts. toBool() alone would turn other kinds into a
                       // truth, an empty value into false for one; here those leave `onAnswer`
                       // uncalled.
                       if (response.isSuccess() && response.value.typeId() == QMetaType::Bool)
                           onAnswer(response.value.toBool());
                   });
    };
    return services;
}

}  // namespace ov
