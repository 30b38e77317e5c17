/*
 * Builds a VPN service on the real controller and macOS layer, with recorders and scripted answers
 * in place of the host, the alert, the UI, the wake probe and the network monitor. A call on the
 * service runs down through the controller and the layer to the host, whose scripted answers come
 * back the same way. Two event listeners note the connected flag and play the pages' disconnect.
 * The connected flag and the user's configuration are shared beyond one fixture, so the
 * constructor sets both before the service is initialised.
 */
#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "orvane/ovsingbox/install_location.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_service.h"
#include "orvane/utils/service_ui.h"
#include "orvane/vpn_serve/wake_probe.h"
#include "tests/ovsingbox/engine_fixture.h"

namespace ov::test {

struct RecordingServiceUi : ServiceUi {
    QStringList log;
    void showLoading(const QString &message) override { log << "loading:" + message; }
    void dismissLoading() override { log << "dismiss"; }
    void showToast(const QString &text) override {
        // An empty text leaves no entry, so an empty log cannot tell an empty toast from none.
        if (!text.isEmpty()) log << "toast:" + text;
    }
    void showMainWindow() override { log << "window"; }
};

struct ScriptedWakeProbe : WakeProbe {
    bool reachable = true;
    int runs = 0;
    QCoro::Task<bool> probe() override {
        ++runs;
        co_return reachable;
    }
};

// start() only notes the call; a test emits changed() itself to play a network change.
struct FakeConnectivity : ConnectivityMonitor {
    bool started = false;
    void start() override { started = true; }
};

// A VPN service over the real engine controller and engine layer, talking to a scripted host.
// The pages' answer to a close request (their disconnect path while connected) is played here.
struct VpnServiceFixture {
    // Members are destroyed in reverse order: the subscriptions, whose listeners capture this, go
    // first, then the service, controller and layer, and only then the objects they were given by
    // address. Keep new members in line with that.
    EngineHost host;
    std::shared_ptr<RecordingAlert> alert = std::make_shared<RecordingAlert>();
    std::shared_ptr<RecordingServiceUi> ui = std::make_shared<RecordingServiceUi>();
    std::shared_ptr<ScriptedWakeProbe> probe = std::make_shared<ScriptedWakeProbe>();
    std::shared_ptr<RecordingWatch> watch = std::make_shared<RecordingWatch>();
    FakeConnectivity connectivity;
    MacSystemDns dns;
    OVSingBoxMacOS layer;
    OVSingBox controller;
    VPNService service;
    QList<bool> flagAtStatusEvents;
    int closeRequests = 0;
    bool pagesDisconnect = true;
    bool pageDisconnecting = false;
    EventSubscription statusEvents;
    EventSubscription closeEvents;

    explicit VpnServiceFixture(VpnServiceTimings timings = shortTimings()) {
        QCoro::waitFor(SpUtil::getInstance());
        // A test may end with the flag still true, which would make the next fixture begin as
        // connected.
        QCoro::waitFor(prefs::connected.set(false));
        const QString program = QCoreApplication::applicationFilePath();
        layer.setInstallLocation(InstallLocation({QFileInfo(program).path()}, program));
        layer.setAlert(alert);
        layer.setSystemDns(&dns);
        controller.setPlatform(&layer);
        controller.setWatch(watch);
        // An hour keeps the delayed work after a start out of a test's run; tests that wait for
        // ovStartTask set a delay of milliseconds.
        controller.setPostStartDelay(std::chrono::hours(1));
        service.setEngine(&controller);
        service.setSystemDns(&dns);
        service.setUi(ui);
        service.setAlert(alert);
        service.setWakeProbe(probe);
        service.setConnectivity(&connectivity);
        service.setTimings(timings);
        // Scripted before init() so that the answers are in place for its calls; a test scripts a
        // method again to change its answer.
        host.answer("checkServicesIsRunning", true);
        host.answer("fetchSingboxVPNCoreRunning", false);
        host.answer("startCmdService", true);
        host.answer("stopSingbox", true);
        host.answer("setSystemDns", true);
        OVUser::shared().setSingboxConfigString(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"inbounds", QJsonArray{QJsonObject{{"type", "tun"}, {"address", QJsonArray{"172.19.0.1/30"}}}}}}).toJson()));
        statusEvents = EventBus::shared().listen([this](const QString &event) {
            // Reads the flag while the event is delivered, so a test sees what a listener would
            // see then, not the final value.
            if (event == EventKeys::kvpnStatusChangedNotificationKey) flagAtStatusEvents << service.isSystemProxy();
        });
        closeEvents = EventBus::shared().listen([this](const QString &event) {
            if (event != EventKeys::kvpnShouldCloseNotificationKey) return;
            ++closeRequests;
            // Each request is counted, but one that comes while closeVPN() is still awaited starts
            // no second disconnect.
            if (pagesDisconnect && !pageDisconnecting && service.isSystemProxy()) startDetached(pageDisconnect(this));
        });
        QCoro::waitFor(service.init());
    }
    ~VpnServiceFixture() { OVUser::shared().setSingboxConfigString(std::nullopt); }

    // The home page's disconnect path: one at a time.
    static QCoro::Task<void> pageDisconnect(VpnServiceFixture *f) {
        f->pageDisconnecting = true;
        co_await f->service.closeVPN();
        f->pageDisconnecting = false;
    }

    static VpnServiceTimings shortTimings() {
        using std::chrono::milliseconds;
        // The values are positional; tests read a field from here, such as networkDebounce, rather
        // than repeat its number.
        return {milliseconds(100), milliseconds(150), milliseconds(10), milliseconds(10)};
    }

    // Sends a host call to the App and keeps its answer once it comes.
    std::shared_ptr<std::optional<engine::MethodResponse>> hostCall(const QString &method, const QVariant &arguments = {}) {
        // The callback shares ownership, so a late answer has somewhere to go even if the test
        // dropped the result. An empty optional means no answer yet, which differs from an answer
        // whose value is null.
        auto out = std::make_shared<std::optional<engine::MethodResponse>>();
        host.host.invokeMethod(method, arguments, [out](const engine::MethodResponse &response) { *out = response; });
        return out;
    }
};

}  // namespace ov::test
