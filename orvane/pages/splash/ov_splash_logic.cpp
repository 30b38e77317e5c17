#include "orvane/pages/splash/ov_splash_logic.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <exception>

#include "engine/clock.h"
#include "engine/threads.h"
#include "orvane/app/engine_startup.h"
#include "orvane/app/vpn_lifecycle.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_device_online_sync.h"
#include "orvane/net_req/ov_req_service.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/main_page_queue.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {
QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }
}  // namespace

void OVSplashLogic::onReady() {
    if (started_) return;
    started_ = true;
    startDetached(initial(), "start-up");
}

void OVSplashLogic::setStatus(const QString &status) {
    status_ = status;
    emit statusChanged(status);
    update({kStatusId});
}

QCoro::Task<void> OVSplashLogic::initial() {
    QPointer<OVSplashLogic> self(this);
    setStatus(S::current().init_network());
    try {
        co_await EngineStartup::shared().initService();
        if (!EngineStartup::shared().isMacAppStoreVersion()) co_await EngineStartup::shared().loadAdagent();
        co_await OVReqUtils::shared().ovInitDio();
        if (!self) co_return;
        setStatus(S::current().test_best_node());
        try {
            co_await OVReqService::shared().ovGetAvailableApiAndWeb();
        } catch (const std::exception &error) {
            OVToast::show(QString::fromUtf8(error.what()));
        }
    } catch (...) {
        // A failed engine or header set-up ends these steps quietly; the user still gets in.
    }
    if (!self) co_return;
    setStatus(S::current().update_user_config());
    try {
        co_await OVUser::shared().loadLocalUserInfo();
    } catch (...) {
    }
    if (!self) co_return;
    Routes::replaceMainPage();
    // The main page comes in first, every frame of its transition.
    MainPageQueue::add(QCoreApplication::instance(), [] { startDetached(finishLaunch(), "launch finish"); });
}

QCoro::Task<void> OVSplashLogic::finishLaunch() {
    // The stored configuration's megabytes are deciphered once the main page is in, unless a
    // connect asked for them first.
    startDetached(OVUser::shared().config(), "configuration restore");
    co_await VpnLifecycle::shared().init();
    co_await correctStaleConnectedFlag();
    updateUserTimezone();
    Clock::shared().schedule(kLaunchFinishedDelay, QCoreApplication::instance(), [] {
        // ICU compiles its pinyin rules (a third of a second of a core) once the main page is up
        // rather than while the start needs the cores; a grouping before then makes them itself.
        // At the user's priority: a grouping that needs them meanwhile waits for this.
        (void)engine::async(&PinyinKeys::prepare);
        VpnLifecycle::shared().startLaunchFinishTask();
        OVDeviceOnlineSync::shared().startListening();
        startDetached(OVDeviceOnlineSync::shared().resumePending(), "pending device report");
    });
}

QCoro::Task<void> OVSplashLogic::correctStaleConnectedFlag() {
    // A flag left on by a run that ended without disconnecting would show a tunnel that is gone.
    if (!VpnLifecycle::shared().isSystemProxy()) co_return;
    const bool running = co_await EngineStartup::shared().fetchSingboxVPNCoreRunning();
    if (running) co_return;
    co_await VpnLifecycle::shared().setIsSystemProxy(false);
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
}

void OVSplashLogic::updateUserTimezone() {
    const std::optional<QString> &userId = OVUser::shared().userId();
    if (!userId || userId->isEmpty()) return;
    const std::optional<QString> api = OVReqUtils::firstApi();
    if (!api || api->isEmpty()) return;
    const QUrl url = timeZoneReportUrl(*api, *userId, Clock::shared().currentDateTime());
    if (!url.isValid()) return;
    static QPointer<QNetworkAccessManager> network;
    if (!network) network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply *reply = network->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QUrl OVSplashLogic::timeZoneReportUrl(const QString &apiBase, const QString &userName, const QDateTime &now) {
    // Values are percent-encoded one by one: a zone named "+08" must not arrive as " 08".
    const QString query = QStringLiteral("userName=%1&timeZoneName=%2&timeZoneOffset=%3")
                              .arg(encoded(userName), encoded(now.timeZoneAbbreviation()),
                                   encoded(timeZoneOffsetText(now.offsetFromUtc())));
    return QUrl(apiBase + kTimeZonePath + QLatin1Char('?') + query, QUrl::StrictMode);
}

QString OVSplashLogic::timeZoneOffsetText(int offsetSeconds) {
    const QString sign = offsetSeconds < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("UTC") + sign + QString::number(std::abs(offsetSeconds) / 3600);
}

}  // namespace ov

#include "moc_ov_splash_logic.cpp"
