#include "orvane/vpn_serve/vpn_service.h"

#include <QDebug>
#include <QScopeGuard>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_service.h"
#include "orvane/ovsingbox/mac_system_dns.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_platform.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/scan_confirm/ov_scan_qrcode_utils.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/log.h"
#include "orvane/utils/link_connectivity_monitor.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/service_ui.h"
#include "orvane/vpn_serve/wake_probe.h"
#include "orvane/widgets/common_alert_presenter.h"

namespace ov {

namespace {

namespace args = engine::args;

const QString kApplicationShouldTerminate = QStringLiteral("applicationShouldTerminate");
const QString kApplicationShouldHandleReopen = QStringLiteral("applicationShouldHandleReopen");
const QString kShowToast = QStringLiteral("showToast");
const QString kStartServiceError = QStringLiteral("startServiceError");
const QString kOnTokenRefreshed = QStringLiteral("onTokenRefreshed");
const QString kApiListBackgroundUpdate = QStringLiteral("apiListBackgroundUpdate");
const QString kOpenUniversalLink = QStringLiteral("openUniversalLink");
const QString kTakeLaunchLink = QStringLiteral("takeLaunchLink");
const QString kSystemWakeup = QStringLiteral("systemWakeup");
const QString kSingboxCoreEnded = QStringLiteral("singboxCoreEnded");

// The host's texts for a failed installation of the helper: they name the other platform's
// script runner and carry its raw error, so the user reads the catalogue's text instead.
QString toastText(const QString &msg) {
    if (msg.startsWith(QLatin1String("AppleScript Error: ")) || msg == QLatin1String("Failed to create AppleScript."))
        return S::current().helper_install_failed();
    return msg;
}

// The value named `key` of a map argument: none when absent or null, an error when the argument
// is no map or the value no text.
struct TextField {
    bool wrongType = false;
    QString text;
};

TextField textField(const QVariant &arguments, const QString &key) {
    if (!args::isMap(arguments)) return {true, {}};
    const QVariant value = arguments.toMap().value(key);
    if (args::isNull(value)) return {};
    if (!args::isText(value)) return {true, {}};
    return {false, value.toString()};
}

void fire(const QString &event) { EventBus::shared().fire(event); }

}  // namespace

VPNService &VPNService::shared() {
    static VPNService *service = new VPNService();
    return *service;
}

VPNService::VPNService() = default;

VPNService::~VPNService() {
    // A handler that outlives its service would answer from freed memory.
    if (initialised_) {
        if (auto channel = OrVaneChannel::shared()) channel->setMethodCallHandler({});
    }
}

OVSingBox &VPNService::engine() const { return engine_ ? *engine_ : OVSingBox::shared(); }

MacSystemDns &VPNService::systemDns() const { return dns_ ? *dns_ : MacSystemDns::instance(); }

ServiceUi &VPNService::ui() {
    if (!ui_) ui_ = std::make_shared<WindowServiceUi>();
    return *ui_;
}

AlertPresenter &VPNService::alert() {
    if (!alert_) alert_ = std::make_shared<CommonAlertPresenter>();
    return *alert_;
}

WakeProbe &VPNService::probe() {
    if (!probe_) probe_ = std::make_shared<NetworkWakeProbe>();
    return *probe_;
}

QCoro::Task<void> VPNService::init() {
    if (initialised_) co_return;
    initialised_ = true;
    receiveOVNativeMethodCall();
    listenNetworkChange();
}

bool VPNService::isSystemProxy() const { return prefs::connected.value(); }

QCoro::Task<void> VPNService::setIsSystemProxy(bool connected) {
    co_await prefs::connected.set(connected);
}

QCoro::Task<void> VPNService::storeFlag(bool connected) {
    QPointer<VPNService> self(this);
    co_await prefs::connected.set(connected);
    if (self) fire(EventKeys::kvpnStatusChangedNotificationKey);
}

QCoro::Task<bool> VPNService::startVPN() { return setSystemProxy(); }

QCoro::Task<bool> VPNService::setSystemProxy() {
    QPointer<VPNService> self(this);
    ++connectsUnderWay_;
    // However the connect ends.
    const auto ended = qScopeGuard([self] {
        if (self) self->connectEnded();
    });
    const quint64 closes = closes_;
    OVUser &user = OVUser::shared();
    auto reading = user.config();
    const std::optional<QString> config = co_await reading;
    // A disconnect while the stored configuration was restored wins too.
    if (!self || closes != closes_) co_return false;
    if (!config || config->isEmpty()) {
        auto building = user.generateSingboxConfig();
        co_await building;
        if (!self) co_return false;
        // A disconnect while the configuration was built wins: nothing starts.
        if (closes != closes_) co_return false;
    }
    auto starting = engine().ovStartService();
    const bool started = co_await starting;
    if (!self) co_return started;
    auto storing = storeFlag(started);
    co_await storing;
    co_return started;
}

QCoro::Task<void> VPNService::closeVPN() { return clearSystemProxy(); }

QCoro::Task<void> VPNService::clearSystemProxy() {
    QPointer<VPNService> self(this);
    ++closes_;
    auto stopping = engine().ovStopService();
    co_await stopping;
    if (!self) co_return;
    co_await storeFlag(false);
}

QCoro::Task<void> VPNService::ovExitApp() {
    QPointer<VPNService> self(this);
    if (isSystemProxy()) {
        try {
            ui().showLoading(S::current().exiting_please_wait());
            auto stopping = engine().ovStopService();
            co_await stopping;
            if (!self) co_return;
            // The process ends right after "exitApp": the DNS revert must have reached the host.
            auto reverting = systemDns().whenIdle();
            co_await reverting;
            if (!self) co_return;
            fire(EventKeys::kvpnShouldCloseNotificationKey);
            auto waiting = Clock::shared().sleep(timings_.exitWait);
            co_await waiting;
            if (!self) co_return;
            // The next launch must not find a flag for a core that no longer runs.
            auto storing = storeFlag(false);
            co_await storing;
            if (!self) co_return;
        } catch (const std::exception &error) {
            qCDebug(lcConnect) << "exit: stopping the VPN failed:" << error.what();
        }
        if (!self) co_return;
        ui().dismissLoading();
    }
    desktopExit();
}

void VPNService::desktopExit() {
    if (auto channel = OrVaneChannel::shared()) channel->invokeMethod(QStringLiteral("exitApp"));
}

void VPNService::receiveOVNativeMethodCall() {
    auto channel = OrVaneChannel::shared();
    if (!channel) return;
    QPointer<VPNService> self(this);
    channel->setMethodCallHandler([self](const engine::MethodCall &call, const engine::MethodResult &result) {
        if (!self) {
            result.success();
            return;
        }
        startDetached(self->answerHostCall(call, result), "host call");
    });
}

// Each branch reads nothing of the service after its await: the answer uses only this frame.
QCoro::Task<void> VPNService::answerHostCall(engine::MethodCall call, engine::MethodResult result) {
    const QString &method = call.method;
    const QVariant &arguments = call.arguments;
    QVariant reply;
    if (method == kApplicationShouldTerminate) {
        auto exiting = ovExitApp();
        co_await exiting;
        reply = true;
    } else if (method == kApplicationShouldHandleReopen) {
        ui().showMainWindow();
    } else if (method == kShowToast) {
        const TextField msg = textField(arguments, QStringLiteral("msg"));
        if (msg.wrongType) {
            result.error(QStringLiteral("invalidArguments"), QStringLiteral("showToast expects {\"msg\": text}"));
            co_return;
        }
        if (!msg.text.isEmpty()) ui().showToast(toastText(msg.text));
    } else if (method == kStartServiceError) {
        if (!args::isNull(arguments) && !args::isText(arguments)) {
            result.error(QStringLiteral("invalidArguments"), QStringLiteral("startServiceError expects a text"));
            co_return;
        }
        auto handling = onStartServiceError(arguments.toString());
        reply = co_await handling;
    } else if (method == kOnTokenRefreshed) {
        const TextField token = textField(arguments, QStringLiteral("token"));
        const TextField replaced = textField(arguments, QStringLiteral("replacedToken"));
        if (token.wrongType || replaced.wrongType) {
            result.error(QStringLiteral("invalidArguments"),
                         QStringLiteral("onTokenRefreshed expects {\"token\": text, \"replacedToken\": text}"));
            co_return;
        }
        if (!token.text.isEmpty()) {
            auto saving = onTokenRefreshed(replaced.text, token.text);
            co_await saving;
        }
    } else if (method == kOpenUniversalLink) {
        const TextField url = textField(arguments, QStringLiteral("url"));
        if (url.wrongType) {
            result.error(QStringLiteral("invalidArguments"), QStringLiteral("openUniversalLink expects {\"url\": text}"));
            co_return;
        }
        // Answered at once: the sign-in it may wait for can take the user minutes.
        if (!url.text.isEmpty()) startDetached(handleUniversalLink(url.text), "universal link");
    } else if (method == kApiListBackgroundUpdate) {
        OVReqService::shared().installBackgroundUpdate(arguments);
    } else if (method == kSystemWakeup) {
        auto waking = onSystemWakeup();
        reply = co_await waking;
    } else if (method == kSingboxCoreEnded) {
        if (!args::isNull(arguments) && !args::isText(arguments)) {
            result.error(QStringLiteral("invalidArguments"), QStringLiteral("singboxCoreEnded expects a text"));
            co_return;
        }
        // Answered at once: a restart may wait for the user at the administrator prompt.
        startDetached(onCoreEnded(arguments.toString()), "core end");
    }
    result.success(reply);
}

void VPNService::startLaunchFinishTask() {
    setLaunchFinished();
    startDetached(takeLaunchLink(), "launch link");
}

QCoro::Task<void> VPNService::takeLaunchLink() {
    QPointer<VPNService> self(this);
    const std::optional<QVariant> launchLink = co_await callHost(kTakeLaunchLink);
    if (!self) co_return;
    if (launchLink && args::isText(*launchLink) && !launchLink->toString().isEmpty()) {
        keptLink_ = launchLink->toString();
    }
    if (!keptLink_.isEmpty()) co_await handleUniversalLink(keptLink_);
}

QCoro::Task<void> VPNService::handleUniversalLink(QString link) {
    QPointer<VPNService> self(this);
    if (!ScanConfirmLoginModel::isOurLink(link)) co_return;
    if (!isLaunchFinished_) {
        keptLink_ = link;
        co_return;
    }
    keptLink_.clear();
    const bool signedIn = co_await SignInServices::shared().passportRef().login();
    if (!self || !signedIn) co_return;
    std::optional<ScanConfirmLoginModel> model;
    try {
        model = ScanConfirmLoginModel::fromLink(QUrl(link));
    } catch (const std::exception &) {
        model.reset();
    }
    if (!model || !model->isShowable()) {
        ui().showToast(S::current().qrcode_incorrert());
        co_return;
    }
    OVScanQRCodeUtils::shared().show(*model);
}

QString VPNService::openFailedMessage(const QString &error) {
    const S &s = S::current();
    if (error.contains(QLatin1String("start service: initialize inbound/tun")) || error.contains(QLatin1String("address already in use")))
        return s.singbox_openvpnfailedreason_vpnconflict();
    if (error.contains(QLatin1String("MDM Error domain"))) return s.mdmerror();
    if (error.contains(kFullDiskAccessMarker)) return error;  // the alert has a text of its own for it
    // The host's text is for its log (how the core ended, in English): the user reads ours.
    return s.core_start_failed_alert();
}

QCoro::Task<QVariant> VPNService::onStartServiceError(QString error) {
    if (error.isEmpty()) co_return QString();
    const QString message = openFailedMessage(error);
    // The pages answer the close request with their disconnect path, which brings the system back.
    Clock::shared().schedule(timings_.closeRequestDelay, this, [this] { requestCloseAfterStartFailure(); });
    showOpenFailedAlert(message);
    auto storing = storeFlag(false);
    co_await storing;
    co_return QVariant();
}

void VPNService::requestCloseAfterStartFailure() {
    if (connectsUnderWay_ > 0) {
        closeAfterConnect_ = true;
        return;
    }
    fire(EventKeys::kvpnShouldCloseNotificationKey);
}

void VPNService::connectEnded() {
    --connectsUnderWay_;
    // The bus delivers on a later turn, when the pages have taken in the connect's result.
    if (connectsUnderWay_ == 0 && std::exchange(closeAfterConnect_, false))
        fire(EventKeys::kvpnShouldCloseNotificationKey);
}

void VPNService::showOpenFailedAlert(const QString &message) {
    if (alertShowing_) return;
    alertShowing_ = true;
    QPointer<VPNService> self(this);
    const S &s = S::current();
    AlertRequest request;
    request.title = s.common_tip();
    request.onDismiss = [self] {
        if (self) self->alertShowing_ = false;
    };
    if (message.contains(kFullDiskAccessMarker)) {
        request.message = s.system_failed_reason();
        request.showCancel = true;
        request.actionTitle = s.open_system_settings();
        request.onAction = [] {
            if (auto channel = OrVaneChannel::shared()) channel->invokeMethod(QStringLiteral("openFullDiskAccessSettings"));
        };
    } else {
        request.message = message;
        request.showCancel = false;
        request.actionTitle = s.common_ok();
    }
    alert().show(std::move(request));
}

QCoro::Task<void> VPNService::onTokenRefreshed(QString replaced, QString token) {
    OVUser &user = OVUser::shared();
    // A renewal for a session that has ended (signed out, or another account) is nobody's.
    if (!user.renewToken(replaced, std::move(token))) co_return;
    co_await user.saveUserInfo();
}

QCoro::Task<QVariant> VPNService::onSystemWakeup() {
    QPointer<VPNService> self(this);
    auto waiting = Clock::shared().sleep(timings_.wakeDelay);
    co_await waiting;
    if (!self || !isSystemProxy()) co_return QVariant();
    OVSingBox &controller = engine();
    startDetached(controller.verifyNetworkLocationByDns(), "location check after wake");
    if (controller.settings().awaysOnEnable) {
        auto asking = controller.platform().fetchSingboxVPNCoreRunning();
        const bool running = co_await asking;
        if (!self || running) co_return QVariant();
        auto restarting = controller.platform().startCmdService();
        const bool restarted = co_await restarting;
        if (!self) co_return QVariant();
        // A core started again runs on the template's members until the selection is applied.
        if (restarted) engine().schedulePostStart(true);
        co_return QVariant();
    }
    auto probing = probe().probe();
    const bool reachable = co_await probing;
    if (!self) co_return QVariant();
    if (reachable) co_return QString();
    auto closing = clearSystemProxy();
    co_await closing;
    co_return QVariant();
}

QCoro::Task<void> VPNService::onCoreEnded(QString reason) {
    QPointer<VPNService> self(this);
    qCInfo(lcConnect).noquote() << QStringLiteral("vpn: the core ended:") << reason;
    if (!isSystemProxy()) co_return;
    OVSingBox &controller = engine();
    if (controller.settings().awaysOnEnable) {
        // Always connected: a new core with the current configuration, selections included.
        auto restarting = controller.platform().startService();
        const bool restarted = co_await restarting;
        if (!self) co_return;
        if (restarted && isSystemProxy()) {
            controller.schedulePostStart(true);
            co_return;
        }
    }
    showOpenFailedAlert(S::current().core_ended_alert());
    // The core is gone already: the flag is stored false and the pages follow the status event
    // at once, not only once the stop and the DNS revert are done (they may wait for the helper
    // to be installed again, and for the user's answer before that).
    auto storing = storeFlag(false);
    co_await storing;
    if (!self) co_return;
    // The disconnect path: the watch stops, the DNS goes back.
    auto closing = clearSystemProxy();
    co_await closing;
}

void VPNService::listenNetworkChange() {
    if (!connectivity_) {
        auto *monitor = new LinkConnectivityMonitor(this);
        connectivity_ = monitor;
    }
    // The monitor reports changes only, its first state being the start: every report counts.
    connect(connectivity_.data(), &ConnectivityMonitor::changed, this, [this] {
        networkDebounce_.start(timings_.networkDebounce, [this] {
            if (isSystemProxy()) startDetached(engine().verifyNetworkLocationByDns(), "location check after a network change");
        });
    });
    connectivity_->start();
}

}  // namespace ov

#include "moc_vpn_service.cpp"
