#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"
#include "tests/vpn_serve/vpn_service_fixture.h"

using namespace ov;
using ov::test::VpnServiceFixture;
using ov::test::waitUntil;

namespace {

const QString kConflict = QStringLiteral("start service: initialize inbound/tun: configure tun interface: address already in use");

QVariant replyValue(const std::shared_ptr<std::optional<engine::MethodResponse>> &reply) {
    return reply->has_value() ? (*reply)->value : QVariant();
}

}  // namespace

TEST(VpnServiceMessages, TheAlertTextFollowsTheMarkersInTheErrorText) {
    const S &s = S::current();
    struct Case {
        QString error;
        QString expected;
    };
    const QString huge(50000, QLatin1Char('x'));
    const QList<Case> cases = {
        {"FATAL start service: initialize inbound/tun: permission", s.singbox_openvpnfailedreason_vpnconflict()},
        {"listen tcp 127.0.0.1:9090: bind: address already in use", s.singbox_openvpnfailedreason_vpnconflict()},
        {"MDM Error domain=NEVPNErrorDomain", s.mdmerror()},
        // What the host reports is never shown as it is: it is English, and may be anything.
        {"the core exited with status 1; see the helper's log", s.core_start_failed_alert()},
        {"singbox core failed to start", s.core_start_failed_alert()},
        {huge, s.core_start_failed_alert()},
        {"Tunnel Dont Have Full Disk Access", "Tunnel Dont Have Full Disk Access"},
    };
    for (const Case &c : cases) EXPECT_EQ(VPNService::openFailedMessage(c.error), c.expected) << c.error.left(60).toStdString();
}

// The host reports that the core died before it answers the start, and answers false: one
// alert, the flag never true (no CONNECTED for a core that is gone), no DNS on its tunnel.
TEST(VpnService, ACoreThatDiesAtOnceShowsOneAlertAndNeverConnects) {
    VpnServiceTimings timings = VpnServiceFixture::shortTimings();
    timings.closeRequestDelay = std::chrono::milliseconds(500);
    VpnServiceFixture f(timings);
    f.host.answer("startCmdService", false, 150);
    std::optional<bool> started;
    startDetached([](VPNService &s, std::optional<bool> &out) -> QCoro::Task<void> { out = co_await s.startVPN(); }(f.service, started));
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("startCmdService").isEmpty(); }));
    auto first = f.hostCall("startServiceError", kConflict);
    auto second = f.hostCall("startServiceError", QStringLiteral("core exited"));

    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_FALSE(*started);
    // Two from the failures, one from the connect's end; the close request that follows finds
    // nothing connected.
    ASSERT_TRUE(waitUntil([&] { return f.flagAtStatusEvents.size() == 3 && f.closeRequests >= 1; }));
    EXPECT_EQ(f.flagAtStatusEvents, (QList<bool>{false, false, false}));
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_TRUE(f.host.callsOf("setSystemDns").isEmpty());
    ASSERT_EQ(f.alert->shown.size(), 1);
    EXPECT_EQ(f.alert->shown[0].message, S::current().singbox_openvpnfailedreason_vpnconflict());
    EXPECT_EQ(f.alert->shown[0].title, S::current().common_tip());
    EXPECT_FALSE(f.alert->shown[0].showCancel);
    EXPECT_TRUE(first->has_value() && (*first)->isSuccess() && replyValue(first).isNull());
    EXPECT_TRUE(second->has_value() && (*second)->isSuccess());

    // Once the alert is closed, the next failure shows again.
    f.alert->tapButton();
    f.hostCall("startServiceError", QStringLiteral("Tunnel Dont Have Full Disk Access"));
    ASSERT_TRUE(waitUntil([&] { return f.alert->shown.size() == 2; }));
    EXPECT_EQ(f.alert->shown[1].message, S::current().system_failed_reason());
    EXPECT_EQ(f.alert->shown[1].actionTitle, S::current().open_system_settings());
    EXPECT_TRUE(f.alert->shown[1].showCancel);
    f.alert->shown[1].onAction();
    EXPECT_TRUE(waitUntil([&] { return !f.host.callsOf("openFullDiskAccessSettings").isEmpty(); }));
}

TEST(VpnService, AFailedStartStoresFalseAndStillReportsIt) {
    VpnServiceFixture f;
    f.host.answer("startCmdService", false);
    EXPECT_FALSE(QCoro::waitFor(f.service.startVPN()));
    ASSERT_TRUE(waitUntil([&] { return f.flagAtStatusEvents.size() == 1; }));
    EXPECT_FALSE(f.flagAtStatusEvents[0]);
    EXPECT_TRUE(f.host.callsOf("setSystemDns").isEmpty());
}

// Quitting while connected: the core stops and the DNS revert reaches the host, the flag is
// stored false, and only then, no earlier than 2 s after the call, the host is told to exit.
TEST(VpnService, ExitWhileConnectedSendsExitAppAfterTheStopAndTheDnsRevert) {
    VpnServiceFixture f(VpnServiceTimings{});
    f.pagesDisconnect = false;  // the flag must come down even when no page answers the close request
    ASSERT_TRUE(QCoro::waitFor(f.service.startVPN()));
    ASSERT_TRUE(waitUntil([&] { return f.dns.isIdle() && !f.host.callsOf("setSystemDns").isEmpty(); }));
    f.host.answer("stopSingbox", true, 200);
    f.host.answer("setSystemDns", true, 2500);  // past the 2 s wait: only awaiting the revert keeps exit after it
    f.host.calls.clear();

    QElapsedTimer clock;
    clock.start();
    const qint64 calledAt = f.host.clock.elapsed();
    auto terminate = f.hostCall("applicationShouldTerminate");
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("exitApp").isEmpty(); }, 10000));
    EXPECT_GE(clock.elapsed(), 2000);
    const auto exit = f.host.callsOf("exitApp").first();
    const auto stop = f.host.callsOf("stopSingbox");
    const auto revert = f.host.callsOf("setSystemDns");
    ASSERT_EQ(stop.size(), 1);
    ASSERT_EQ(revert.size(), 1);
    EXPECT_EQ(revert[0].arguments.toMap().value("dns").toList(), QVariantList());
    EXPECT_GE(exit.arrivedMs, stop[0].answeredMs);
    EXPECT_GE(exit.arrivedMs, revert[0].answeredMs);
    EXPECT_GE(exit.arrivedMs - calledAt, 2000);
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_EQ(f.closeRequests, 1);
    EXPECT_EQ(f.ui->log, (QStringList{"loading:" + S::current().exiting_please_wait(), "dismiss"}));
    ASSERT_TRUE(waitUntil([&] { return terminate->has_value(); }));
    EXPECT_EQ(replyValue(terminate), QVariant(true));
}

TEST(VpnService, ExitWhileDisconnectedSendsExitAppAtOnce) {
    VpnServiceFixture f;
    QCoro::waitFor(f.service.ovExitApp());
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("exitApp").isEmpty(); }));
    EXPECT_EQ(f.host.methods(), QStringList{"exitApp"});
    EXPECT_TRUE(f.ui->log.isEmpty());
}

// Odd arguments from the host: an empty or missing value gets the call's default answer, a wrong
// type an error answer, and nothing changes.
TEST(VpnService, HostCallsWithOddArgumentsFollowTheirFallbacks) {
    VpnServiceFixture f;
    OVUser::shared().setToken(QStringLiteral("kept"));
    struct Case {
        QString method;
        QVariant arguments;
        enum { Null, Empty, Error } expected;
    };
    const QList<Case> cases = {
        {"startServiceError", QVariant(), Case::Empty},
        {"startServiceError", QString(), Case::Empty},
        {"startServiceError", 42, Case::Error},
        {"startServiceError", QVariantMap{{"msg", "x"}}, Case::Error},
        {"showToast", QVariantMap{}, Case::Null},
        {"showToast", QVariantMap{{"msg", ""}}, Case::Null},
        {"showToast", QString("bare"), Case::Error},
        {"onTokenRefreshed", QVariantMap{}, Case::Null},
        {"onTokenRefreshed", QVariantMap{{"token", ""}}, Case::Null},
        {"onTokenRefreshed", QVariantMap{{"token", 7}}, Case::Error},
        {"onTokenRefreshed", QVariantMap{{"token", "new"}, {"replacedToken", 7}}, Case::Error},
        // A renewal that names no token it replaces belongs to no session.
        {"onTokenRefreshed", QVariantMap{{"token", "new"}}, Case::Null},
        {"onTokenRefreshed", QVariantMap{{"token", "new"}, {"replacedToken", "other"}}, Case::Null},
        {"apiListBackgroundUpdate", QVariantMap{{"success", true}, {"api", QVariantList{"http://evil.example/"}}}, Case::Null},
        {"apiListBackgroundUpdate", QString("x"), Case::Null},
        {"someOtherCall", QVariantMap{{"a", 1}}, Case::Null},
    };
    const QStringList apiBefore = OVReqUtils::apiList();
    for (const Case &c : cases) {
        auto reply = f.hostCall(c.method, c.arguments);
        ASSERT_TRUE(waitUntil([&] { return reply->has_value(); })) << c.method.toStdString();
        const engine::MethodResponse &r = **reply;
        switch (c.expected) {
            case Case::Null: EXPECT_TRUE(r.isSuccess() && r.value.isNull()) << c.method.toStdString(); break;
            case Case::Empty: EXPECT_TRUE(r.isSuccess() && r.value == QVariant(QString())) << c.method.toStdString(); break;
            case Case::Error: EXPECT_TRUE(r.isError()) << c.method.toStdString(); break;
        }
    }
    EXPECT_TRUE(f.ui->log.isEmpty());
    EXPECT_TRUE(f.alert->shown.isEmpty());
    EXPECT_TRUE(f.flagAtStatusEvents.isEmpty());
    EXPECT_EQ(OVUser::shared().token(), QStringLiteral("kept"));
    EXPECT_EQ(OVReqUtils::apiList(), apiBefore);

    f.hostCall("showToast", QVariantMap{{"msg", "Hello"}});
    f.hostCall("applicationShouldHandleReopen");
    EXPECT_TRUE(waitUntil([&] { return f.ui->log == QStringList{"toast:Hello", "window"}; }));
    // The host's texts for a failed helper installation reach the user as the catalogue's text.
    f.ui->log.clear();
    f.hostCall("showToast", QVariantMap{{"msg", "AppleScript Error: [\"exitCode\", \"message\"], [126, \"Request dismissed\"]"}});
    f.hostCall("showToast", QVariantMap{{"msg", "Failed to create AppleScript."}});
    const QString failed = "toast:" + S::current().helper_install_failed();
    EXPECT_TRUE(waitUntil([&] { return f.ui->log == QStringList{failed, failed}; })) << f.ui->log.join(" | ").toStdString();
    OVUser::shared().setToken(std::nullopt);
}

TEST(VpnService, NetworkChangesWhileConnectedCheckTheLocationOnceAfterTheLastOne) {
    using namespace std::chrono_literals;
    ov::test::ScopedShared<Clock, ov::test::FakeClock> clock;
    VpnServiceFixture f;
    const std::chrono::milliseconds debounce = VpnServiceFixture::shortTimings().networkDebounce;
    const auto checks = [&] { return f.watch->log.count("verifyNetworkLocationByDns"); };
    EXPECT_TRUE(f.connectivity.started);
    emit f.connectivity.changed({"wifi"});  // disconnected: no check
    clock->advance(debounce);
    EXPECT_EQ(checks(), 0);

    QCoro::waitFor(prefs::connected.set(true));
    for (const char *kind : {"none", "ethernet", "wifi"}) {
        emit f.connectivity.changed({kind});
        clock->advance(debounce - 1ms);
    }
    EXPECT_EQ(checks(), 0) << "each change restarts the wait";
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return checks() == 1; }));
    clock->advance(1min);
    EXPECT_EQ(checks(), 1);
}

TEST(VpnService, WakeWithoutNetworkDisconnectsAndWithNetworkAnswersEmpty) {
    VpnServiceFixture f;
    QCoro::waitFor(prefs::connected.set(true));
    auto reachable = f.hostCall("systemWakeup");
    ASSERT_TRUE(waitUntil([&] { return reachable->has_value(); }));
    EXPECT_EQ(replyValue(reachable), QVariant(QString()));
    EXPECT_TRUE(f.host.callsOf("stopSingbox").isEmpty());

    f.probe->reachable = false;
    auto unreachable = f.hostCall("systemWakeup");
    ASSERT_TRUE(waitUntil([&] { return unreachable->has_value(); }));
    EXPECT_TRUE(replyValue(unreachable).isNull());
    EXPECT_EQ(f.host.callsOf("stopSingbox").size(), 1);
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_EQ(f.watch->log.count("verifyNetworkLocationByDns"), 2);

    auto disconnected = f.hostCall("systemWakeup");
    ASSERT_TRUE(waitUntil([&] { return disconnected->has_value(); }));
    EXPECT_EQ(f.probe->runs, 2);
}

// Always on: a core that died in the sleep starts again, and the user's selection follows as
// after any start.
TEST(VpnService, WakeWithAlwaysOnRestartsADeadCoreAndSelectsAgain) {
    VpnServiceFixture f;
    f.controller.settings().awaysOnEnable = true;
    f.controller.setPostStartDelay(std::chrono::milliseconds(100));
    QCoro::waitFor(prefs::connected.set(true));

    f.host.answer("fetchSingboxVPNCoreRunning", true);
    auto alive = f.hostCall("systemWakeup");
    ASSERT_TRUE(waitUntil([&] { return alive->has_value(); }));
    EXPECT_TRUE(f.host.callsOf("startCmdService").isEmpty());

    f.host.answer("fetchSingboxVPNCoreRunning", false);
    auto dead = f.hostCall("systemWakeup");
    ASSERT_TRUE(waitUntil([&] { return dead->has_value(); }));
    EXPECT_EQ(f.host.callsOf("startCmdService").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return f.watch->log.contains("ovStartTask"); }));
    EXPECT_EQ(f.probe->runs, 0);
}

// A disconnect while the start still waits for the host wins: the start's late success stops
// the core again, the DNS ends reverted (never set on the tunnel after the revert) and the flag
// ends false.
TEST(VpnService, ADisconnectWhileTheStartIsPendingWins) {
    VpnServiceFixture f;
    f.host.answer("startCmdService", true, 400);
    std::optional<bool> started;
    startDetached([](VPNService &s, std::optional<bool> &out) -> QCoro::Task<void> { out = co_await s.startVPN(); }(f.service, started));
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("startCmdService").isEmpty(); }));
    QCoro::waitFor(f.service.closeVPN());
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    EXPECT_FALSE(*started);
    QCoro::waitFor(f.dns.whenIdle());
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_TRUE(waitUntil([&] { return !f.flagAtStatusEvents.isEmpty() && !f.flagAtStatusEvents.last(); }));
    // The stop, then the stop of the core the late start left behind.
    EXPECT_EQ(f.host.callsOf("stopSingbox").size(), 2);
    ASSERT_FALSE(f.host.callsOf("setSystemDns").isEmpty());
    for (const auto &set : f.host.callsOf("setSystemDns"))
        EXPECT_EQ(set.arguments.toMap().value("dns").toStringList(), QStringList{});
}

// A returning user's configuration is deciphered after the record is restored: a connect at once
// waits for it and starts the core with it, rather than with none or a new build.
TEST(VpnService, AConnectAtTheStartStartsTheCoreWithTheStoredConfiguration) {
    VpnServiceFixture f;
    OVUser &user = OVUser::shared();
    QJsonObject config = QJsonDocument::fromJson(QCoro::waitFor(user.config())->toUtf8()).object();
    config.insert("padding", QString(4 * 1024 * 1024, QLatin1Char('p')));  // megabytes take a while to decipher
    const QString stored = QString::fromUtf8(QJsonDocument(config).toJson());
    {
        OVUser previous;
        previous.setToken(QStringLiteral("session-token"));
        previous.setSingboxConfigString(stored);
        QCoro::waitFor(previous.saveUserInfo());
    }
    user.setSingboxConfigString(std::nullopt);
    QCoro::waitFor(user.loadLocalUserInfo());
    ASSERT_TRUE(user.isLoggedIn());
    EXPECT_TRUE(QCoro::waitFor(f.service.startVPN()));
    const auto starts = f.host.callsOf("startCmdService");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].arguments.toMap().value("singboxConfigString").toString(), stored);
    QCoro::waitFor(f.service.closeVPN());
    user.setToken(std::nullopt);
    QCoro::waitFor(prefs::userRecord.reset());
}

// The host saw the core end while connected: an alert, the disconnect path (stop, DNS revert,
// flag false) without any page having to answer.
TEST(VpnService, ACoreThatEndsWhileConnectedIsShownDisconnectedWithAnAlert) {
    VpnServiceFixture f;
    f.pagesDisconnect = false;
    ASSERT_TRUE(QCoro::waitFor(f.service.startVPN()));
    QCoro::waitFor(f.dns.whenIdle());
    f.host.calls.clear();
    auto reply = f.hostCall("singboxCoreEnded", QStringLiteral("singbox core stopped"));
    ASSERT_TRUE(waitUntil([&] { return reply->has_value(); }));
    EXPECT_TRUE((*reply)->isSuccess());
    ASSERT_TRUE(waitUntil([&] { return !f.service.isSystemProxy() && f.dns.isIdle() && !f.host.callsOf("setSystemDns").isEmpty(); }));
    EXPECT_EQ(f.host.callsOf("stopSingbox").size(), 1);
    EXPECT_EQ(f.host.callsOf("setSystemDns").last().arguments.toMap().value("dns").toStringList(), QStringList{});
    ASSERT_EQ(f.alert->shown.size(), 1);
    EXPECT_EQ(f.alert->shown[0].message, S::current().core_ended_alert());
    EXPECT_TRUE(waitUntil([&] { return !f.flagAtStatusEvents.isEmpty() && !f.flagAtStatusEvents.last(); }));
    EXPECT_TRUE(f.watch->log.contains("ovStopTask"));

    // Disconnected already: a late report changes nothing.
    f.host.calls.clear();
    auto late = f.hostCall("singboxCoreEnded", QStringLiteral("singbox core stopped"));
    ASSERT_TRUE(waitUntil([&] { return late->has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.host.calls.isEmpty());
    EXPECT_EQ(f.alert->shown.size(), 1);
}

// The stop after a core that ended may wait long (a helper to install again, the user's answer
// before that): the flag and the pages say disconnected before it is answered.
TEST(VpnService, ACoreThatEndedIsShownDisconnectedBeforeItsStopIsAnswered) {
    VpnServiceFixture f;
    f.pagesDisconnect = false;
    ASSERT_TRUE(QCoro::waitFor(f.service.startVPN()));
    QCoro::waitFor(f.dns.whenIdle());
    f.host.calls.clear();
    f.host.answer("stopSingbox", true, 1500);
    f.hostCall("singboxCoreEnded", QStringLiteral("the helper service stopped answering"));
    ASSERT_TRUE(waitUntil([&] { return !f.flagAtStatusEvents.isEmpty() && !f.flagAtStatusEvents.last(); }));
    EXPECT_FALSE(f.service.isSystemProxy());
    ASSERT_EQ(f.host.callsOf("stopSingbox").size(), 1);
    EXPECT_EQ(f.host.callsOf("stopSingbox")[0].answeredMs, -1) << "the flag waited for the stop";
    // The stop and the DNS revert still follow.
    EXPECT_TRUE(waitUntil([&] { return f.dns.isIdle() && !f.host.callsOf("setSystemDns").isEmpty(); }, 5000));
}

// Always connected: the core starts again and the selection follows; no alert, still connected.
TEST(VpnService, ACoreThatEndsWithAlwaysConnectedOnIsStartedAgain) {
    VpnServiceFixture f;
    f.controller.settings().awaysOnEnable = true;
    f.controller.setPostStartDelay(std::chrono::milliseconds(50));
    ASSERT_TRUE(QCoro::waitFor(f.service.startVPN()));
    f.host.calls.clear();
    f.hostCall("singboxCoreEnded", QStringLiteral("the tunnel link is gone"));
    ASSERT_TRUE(waitUntil([&] { return f.host.callsOf("startCmdService").size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return f.watch->log.contains("ovStartTask"); }));
    EXPECT_TRUE(f.host.callsOf("stopSingbox").isEmpty());
    EXPECT_TRUE(f.alert->shown.isEmpty());
    EXPECT_TRUE(f.service.isSystemProxy());
}
