/*
 * Drives the logic behind the home page without a window: connecting, disconnecting, device limit,
 * notices and start-up. A test sets the answers of the services on a HomeFixture, starts a
 * coroutine or fires an event on the bus, waits for the state to change and then compares the
 * fixture's counters and lists. The five-second reports and the notice intervals run on the
 * fixture's own clock, which the tests move by hand. Preferences, the event bus and the loaded
 * language are shared by the whole process, so stored keys are removed before a test and a changed
 * language is put back. A logic hears the bus only after onInit() or onReady().
 */
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/home/home_fixture.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Fills in the id alone, the one field of a device record that the limit cases vary.
UserDeviceDetailList deviceWithId(const QString &id) {
    UserDeviceDetailList device;
    device.deviceId = id;
    return device;
}

// Gives each test a fixture and a clean set of the preferences the logic reads and writes. Without
// that, a stored refresh time or first-visit mark would carry over from one test to the next.
class HomePageLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store has to be loaded before keys can be removed from it. waitFor() runs an event
        // loop until the coroutine has ended, so the steps stay in order.
        QCoro::waitFor(SpUtil::getInstance());
        for (const QString &key : {prefs::firstInHome.key(), prefs::nodesReloadedOnConnect.key(),
                                   prefs::nodesReloadedOnDisconnect.key(), prefs::connected.key()}) {
            QCoro::waitFor(SpUtil::remove(key));
        }
    }
    // Work still under way in the fixture fails the test, so a test that starts something slow
    // waits for its end before it returns.
    void TearDown() override { EXPECT_TRUE(fx.idle()); }

    // Created before and destroyed after any logic in a test body, so the services handed to that
    // logic outlive it.
    HomeFixture fx;
};

}  // namespace

// The cases fit one rule: a connect is refused when the list has entries, none of them is this
// device, and have is at least allow, with a missing count taken as 0. Have 3 and allow 3 refuse,
// 2 and 3 do not, and two missing counts refuse because 0 is at least 0.
TEST(HomeDeviceLimit, Table) {
    struct Case {
        const char *name;
        bool hasList;
        QList<QString> ids;
        std::optional<qint64> have;
        std::optional<qint64> allow;
        bool refused;
    };
    const Case cases[] = {
        {"no list", false, {}, 5, 1, false},
        {"empty list", true, {}, 5, 1, false},
        {"list holds this device, full", true, {"other", "dev-1"}, 2, 2, false},
        {"list lacks device, both counts absent", true, {"other"}, std::nullopt, std::nullopt, true},
        {"list lacks device, full", true, {"other"}, 3, 3, true},
        {"list lacks device, over", true, {"other"}, 4, 3, true},
        {"list lacks device, room left", true, {"other"}, 2, 3, false},
        {"list lacks device, allow absent", true, {"other"}, 0, std::nullopt, true},
    };
    for (const Case &c : cases) {
        OVUserInfo info;
        // No list and an empty list are different values of the optional. Both let the connect
        // through, even with 5 devices online and 1 allowed.
        if (c.hasList) {
            QList<UserDeviceDetailList> list;
            for (const QString &id : c.ids) list << deviceWithId(id);
            info.userDeviceDetailList = list;
        }
        info.onlineDeviceHave = c.have;
        info.onlineDeviceAllow = c.allow;
        EXPECT_EQ(HomePageLogic::deviceLimitReached(info, "dev-1"), c.refused) << c.name;
    }
    // Without user info there is nothing to measure against, so this check does not refuse. Being
    // signed out is dealt with separately in switchOn().
    EXPECT_FALSE(HomePageLogic::deviceLimitReached(std::nullopt, "dev-1"));
}

TEST_F(HomePageLogicTest, ConnectShowsConnectingThenConnectedAndReportsOnFiveSecondsLater) {
    HomePageLogic logic(fx.services());
    QStringList texts;
    logic.listen(&logic, {}, [&] {
        // Listeners may be called several times with the same text. Only changes are kept, so the
        // list shows the order of the texts and not the number of updates.
        if (texts.isEmpty() || texts.last() != logic.state().connectText()) texts << logic.state().connectText();
    });
    logic.state().setSwitchState(true);  // the toggle moved
    // Started detached so that the test can watch the steps in between; waitFor() would return
    // only once the connect had ended.
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    EXPECT_EQ(texts, (QStringList{"CONNECTING...", "CONNECTED"}));
    EXPECT_TRUE(logic.state().switchState());
    // The device record is filled in apart from the phase, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return logic.state().localDevice.deviceId.has_value(); }));
    EXPECT_EQ(logic.state().localDevice.deviceId, "dev-1");
    EXPECT_EQ(logic.state().localDevice.online, "Y");
    EXPECT_EQ(logic.state().localDevice.spare2, "6.1.0");
    EXPECT_EQ(logic.state().localDevice.deviceDiyName, "Desk");

    // The two advances add up to exactly 5000 ms, which pins the report to that moment: nothing at
    // 4900 ms, "on" at 5000 ms.
    fx.advance(4900ms);
    EXPECT_TRUE(fx.reports.isEmpty());
    fx.advance(100ms);
    EXPECT_EQ(fx.reports, QStringList{"on"});
    EXPECT_EQ(fx.nodeReloads, 1);
    // The refresh time is stored in milliseconds of the fixture's clock, which has not moved since
    // the report.
    EXPECT_EQ(SpUtil::getInt(prefs::nodesReloadedOnConnect.key()), fx.now());
}

TEST_F(HomePageLogicTest, NodeRefreshAfterOnReportAtMostEveryFiveMinutes) {
    // The last refresh is 299 s old at the connect. The report comes 5 s later, at 304 s, past the
    // limit of 300 s, so the nodes are loaded again.
    QCoro::waitFor(SpUtil::putInt(prefs::nodesReloadedOnConnect.key(), fx.now() - 299000));
    HomePageLogic logic(fx.services());
    logic.state().setSwitchState(true);
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    fx.advance(5000ms);
    EXPECT_EQ(fx.reports, QStringList{"on"});
    EXPECT_EQ(fx.nodeReloads, 1) << "304 s after the last refresh";

    // Now the stored time is 1 s old, which makes 6 s at the second report. The count of reloads
    // must stay at 1.
    QCoro::waitFor(SpUtil::putInt(prefs::nodesReloadedOnConnect.key(), fx.now() - 1000));
    startDetached(logic.switchOff(false));
    // The phase alone is not enough: a request made while the logic is still busy is ignored, and
    // the next switchOn() would be lost.
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }));
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    fx.advance(5000ms);
    EXPECT_EQ(fx.nodeReloads, 1) << "6 s after the last refresh";
}

TEST_F(HomePageLogicTest, DisconnectWithinFiveSecondsSendsNoOnReport) {
    HomePageLogic logic(fx.services());
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    fx.advance(2000ms);
    startDetached(logic.switchOff());
    // A coroutine runs up to its first suspension as soon as it is started, so the phase has
    // changed by the time startDetached() returns.
    EXPECT_EQ(logic.state().phase(), ConnectPhase::disconnecting);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected; }));
    EXPECT_FALSE(logic.state().switchState());
    EXPECT_FALSE(logic.state().localDevice.deviceId.has_value());
    // The connect is 2 s old here, so its "on" has not been sent. The "off" goes out as part of
    // the disconnect and does not wait for the clock.
    EXPECT_EQ(fx.reports, QStringList{"off"});
    fx.advance(5000ms);  // the on-report finds the toggle off; the off follow-up repeats "off"
    EXPECT_EQ(fx.reports, (QStringList{"off", "off"}));
    EXPECT_EQ(fx.closes, 1);
}

// Each refusal has its own sign: a toast without network, the sign-in page when signed out, the
// device-limit notice when the account is full. In all three the engine is not started and the
// switch the user moved goes back to off.
TEST_F(HomePageLogicTest, RefusedConnectsStopBeforeTheEngine) {
    struct Case {
        const char *name;
        bool network;
        bool signedIn;
        bool full;
    };
    const Case cases[] = {
        {"no network", false, true, false},
        {"signed out", true, false, false},
        {"device limit", true, true, true},
    };
    for (const Case &c : cases) {
        // A fixture of its own keeps the counters of one case out of the next. It is declared
        // before the logic and so outlives it.
        HomeFixture f;
        f.network = c.network;
        f.signedIn = c.signedIn;
        if (c.full) {
            OVUserInfo info;
            info.userDeviceDetailList = QList<UserDeviceDetailList>{deviceWithId("other")};
            info.onlineDeviceHave = 3;
            info.onlineDeviceAllow = 3;
            f.info = info;
        }
        HomePageLogic logic(f.services());
        logic.state().setSwitchState(true);
        QCoro::waitFor(logic.switchOn());
        EXPECT_EQ(f.starts, 0) << c.name;
        EXPECT_FALSE(logic.state().switchState()) << c.name;
        EXPECT_EQ(logic.state().connectText(), "TAP TO CONNECT") << c.name;
        EXPECT_FALSE(logic.isBusy()) << c.name;
        EXPECT_EQ(f.toasts.size(), c.network ? 0 : 1) << c.name;
        EXPECT_EQ(f.signInOpened, c.network && !c.signedIn ? 1 : 0) << c.name;
        // Both counts are 3 in the full case, so the value alone does not show which of them is
        // passed on.
        EXPECT_EQ(f.deviceLimits, c.full ? QList<qint64>{3} : QList<qint64>{}) << c.name;
    }
}

// Each start takes the next entry of startResults: 1 succeeds, 0 answers false and -1 raises. A
// raise is tried once more only if the switch was off, as it is when the connect came from a
// request and not from the user's toggle. An answer of false ends the attempt.
TEST_F(HomePageLogicTest, StartFailureAndRaiseEndDisconnected) {
    struct Case {
        const char *name;
        QList<int> results;
        bool toggleOn;
        int starts;
        ConnectPhase end;
    };
    const Case cases[] = {
        {"start answers false", {0}, true, 1, ConnectPhase::disconnected},
        {"raise with toggle on: no retry", {-1}, true, 1, ConnectPhase::disconnected},
        {"raise from a request: retry succeeds", {-1, 1}, false, 2, ConnectPhase::connected},
        {"raise twice", {-1, -1}, false, 2, ConnectPhase::disconnected},
    };
    for (const Case &c : cases) {
        HomeFixture f;
        f.startResults = c.results;
        HomePageLogic logic(f.services());
        logic.state().setSwitchState(c.toggleOn);
        QCoro::waitFor(logic.switchOn());
        EXPECT_EQ(f.starts, c.starts) << c.name;
        EXPECT_EQ(logic.state().phase(), c.end) << c.name;
        // The switch follows the outcome whatever it was before: a connect begun with the switch
        // off turns it on, a failed one leaves or puts it off.
        EXPECT_EQ(logic.state().switchState(), c.end == ConnectPhase::connected) << c.name;
        EXPECT_FALSE(logic.isBusy()) << c.name;
    }
}

TEST_F(HomePageLogicTest, RequestsWhileOneRunsAreIgnored) {
    // Keeps the first start running long enough for the other requests to arrive while it is under
    // way.
    fx.startDelayMs = 200;
    HomePageLogic logic(fx.services());
    logic.onInit();
    startDetached(logic.switchOn());
    // Forty calls in both directions, made straight after the first. None may be queued, or it
    // would act once the first had finished.
    for (int i = 0; i < 20; ++i) {
        startDetached(logic.switchOn());
        startDetached(logic.switchOff());
    }
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);  // the tray
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    // The result is not asserted here; the check below reports the phase that was found instead of
    // a bare timeout.
    waitUntil([&] { return logic.state().phase() == ConnectPhase::connecting; });
    EXPECT_EQ(logic.state().phase(), ConnectPhase::connecting);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }));
    ASSERT_TRUE(waitSettled());  // a second start or close would have been asked for by now
    EXPECT_EQ(fx.starts, 1);
    EXPECT_EQ(fx.closes, 0);
}

// An open request acts only when disconnected and a close request only when connected. One start
// and one close are left of the four requests fired.
TEST_F(HomePageLogicTest, BusRequestsActOnlyInTheMatchingState) {
    HomePageLogic logic(fx.services());
    logic.onInit();
    // Each request is checked once the next one, handled after it, has acted.
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);  // disconnected: nothing
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }));
    EXPECT_EQ(fx.closes, 0);
    // The record has to be there before the close, or finding it empty at the end would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return logic.state().localDevice.deviceId.has_value(); }));
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);  // connected: nothing
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }));
    EXPECT_EQ(fx.starts, 1);
    EXPECT_EQ(fx.closes, 1);
    // The fixture's clock is not moved, so the "on" that is due after five seconds is never sent.
    EXPECT_EQ(fx.reports, QStringList{"off"});
    EXPECT_FALSE(logic.state().localDevice.deviceId.has_value()) << "the record ends with the connection";
}

TEST_F(HomePageLogicTest, ACloseRequestDoesNotWaitForAnUnreachableService) {
    HomePageLogic logic(fx.services());
    logic.onInit();
    logic.state().setSwitchState(true);
    QCoro::waitFor(logic.switchOn());
    // Set after the connect so that it slows only the report of the disconnect.
    fx.reportDelayMs = 1500;
    QElapsedTimer clock;
    clock.start();
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }));
    // Measured in real time. A close that waited for the report would take at least 1500 ms, so
    // staying under 1000 ms shows that it did not.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(fx.reports, QStringList{"off"}) << "the report still went first";
    EXPECT_EQ(fx.closes, 1);
    // The slow report is still running after the close. It has to finish before TearDown asks
    // whether the fixture is idle.
    ASSERT_TRUE(waitUntil([&] { return fx.reportsDone == 1; }));
}

TEST_F(HomePageLogicTest, StatusEventFollowsTheStoredFlag) {
    QList<bool> managerFlags;
    HomeServices s = fx.services();
    // Replaces one service of the fixture and leaves the rest. This call happens for every status
    // event, so its count also tells when an event has been handled.
    s.setManagerConnected = [&](bool on) { managerFlags << on; };
    HomePageLogic watched(s);
    watched.onInit();
    QList<bool> events;
    QObject::connect(&watched.state(), &HomePageState::vpnStateChanged, [&](bool on) { events << on; });

    // The event carries no value; the handler reads the stored flag. The flag must therefore be
    // written before the event is fired.
    QCoro::waitFor(SpUtil::putBool(prefs::connected.key(), true));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 1; }));
    EXPECT_EQ(watched.state().connectText(), "CONNECTED");
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);  // same value: no event
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 2; }));
    QCoro::waitFor(SpUtil::putBool(prefs::connected.key(), false));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 3; }));
    EXPECT_EQ(watched.state().connectText(), "TAP TO CONNECT");
    // Three events reach the manager, but the signal is emitted only when the value changes, so
    // the repeated true is missing from events.
    EXPECT_EQ(managerFlags, (QList<bool>{true, true, false}));
    EXPECT_EQ(events, (QList<bool>{true, false}));
}

TEST_F(HomePageLogicTest, FirstVisitIsStoredOnce) {
    HomePageLogic first(fx.services());
    first.onInit();
    EXPECT_TRUE(first.firstInHome());
    // The mark is written asynchronously. A second logic created before it is stored would count
    // as a first visit too.
    ASSERT_TRUE(waitUntil([] { return SpUtil::getDynamic(prefs::firstInHome.key()).isValid(); }));
    HomePageLogic second(fx.services());
    second.onInit();
    EXPECT_FALSE(second.firstInHome());
}

TEST_F(HomePageLogicTest, ToggleIsIgnoredWhileConnectingOrDisconnecting) {
    fx.startDelayMs = 200;
    fx.closeDelayMs = 200;
    HomePageLogic logic(fx.services());
    // toggle() tells whether it accepted the move. It has entered the connecting phase when it
    // returns, so the very next call is already refused.
    EXPECT_TRUE(logic.toggle(true));
    // The argument alternates between false and true, so moves in both directions are refused and
    // the switch stays on.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(logic.toggle(i % 2 == 1));
    EXPECT_TRUE(logic.state().switchState());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }));
    EXPECT_EQ(fx.starts, 1);
    EXPECT_TRUE(logic.toggle(false));
    EXPECT_EQ(logic.state().phase(), ConnectPhase::disconnecting);
    EXPECT_FALSE(logic.toggle(true));
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }));
    EXPECT_FALSE(logic.state().switchState());
    EXPECT_EQ(fx.starts, 1);
    EXPECT_EQ(fx.closes, 1);
}

namespace {

// popRate is the interval in hours: 24 stands for the 86400 s used in the tests below.
OVPopNoticeModel notice(qint64 id, qint64 popRate) {
    OVPopNoticeModel n;
    n.noticeId = id;
    n.noticeTitle = QStringLiteral("Welcome");
    n.noticeContent = QStringLiteral("https://www.corvantis.test/img/welcome.png");
    n.url = QStringLiteral("https://www.corvantis.test/welcome");
    n.popRate = popRate;
    return n;
}

}  // namespace

// Adds the stored times of the notices to what is cleared. The ids 42 and 43 are the ones used
// here; another id has to be added to both loops, or its time would last into later tests.
class HomeNoticesTest : public HomePageLogicTest {
protected:
    void SetUp() override {
        HomePageLogicTest::SetUp();
        for (qint64 id : {42, 43}) QCoro::waitFor(SpUtil::remove(HomePageLogic::noticeShownAt(id).key()));
    }
    void TearDown() override {
        for (qint64 id : {42, 43}) QCoro::waitFor(SpUtil::remove(HomePageLogic::noticeShownAt(id).key()));
        HomePageLogicTest::TearDown();
    }
    // Runs one round of userInfoStep() to its end, so a test can check the outcome on its next
    // line.
    void step(HomePageLogic &logic) { QCoro::waitFor(logic.userInfoStep()); }
};

TEST_F(HomeNoticesTest, ANoticeShowsOnceAndAgainOnlyAfterItsInterval) {
    HomePageLogic logic(fx.services());
    fx.popNotice = notice(42, 24);
    step(logic);
    ASSERT_EQ(fx.notices.size(), 1u) << "never shown before: at once";
    EXPECT_EQ(logic.state().curDialog, CurDialog::globalNotice);
    // The time is stored in seconds, while the fixture's clock counts in milliseconds.
    EXPECT_EQ(SpUtil::getInt(HomePageLogic::noticeShownAt(42).key()), fx.now() / 1000) << "stored when it opens";
    ASSERT_TRUE(logic.lastPopNotice().has_value());
    EXPECT_EQ(logic.lastPopNotice()->noticeId, 42);

    // While it is open, later steps fetch again but neither show nor rewrite the time.
    const qint64 firstShown = fx.now() / 1000;
    // A hundred hours is well past the interval of 24, so only the open dialog can hold the notice
    // back.
    fx.setNow(fx.now() + 100LL * 3600 * 1000);
    step(logic);
    EXPECT_EQ(fx.popRequests, 2);
    EXPECT_EQ(fx.notices.size(), 1u);
    EXPECT_EQ(SpUtil::getInt(HomePageLogic::noticeShownAt(42).key()), firstShown);

    // Closed at once: it still counted as shown.
    fx.notices.back().closed();
    EXPECT_EQ(logic.state().curDialog, CurDialog::none);
    // The first showing is by now 100 hours old and the next step would show the notice at once.
    // Storing the current time starts a fresh interval whose edge can be tested.
    QCoro::waitFor(SpUtil::putInt(HomePageLogic::noticeShownAt(42).key(), fx.now() / 1000));
    fx.setNow(fx.now() + 24LL * 3600 * 1000);
    step(logic);
    EXPECT_EQ(fx.notices.size(), 1u) << "exactly 86400 s later is not more than the interval";
    fx.setNow(fx.now() + 1000);
    step(logic);
    EXPECT_EQ(fx.notices.size(), 2u);
}

// A notice is shown when the seconds since the last showing are more than popRate times 3600. With
// 24, 86400 is not enough and 86401 is; with -1 the limit is negative, so 0 s will do. The largest
// popRate would overflow when multiplied and must still act as a very long interval.
TEST_F(HomeNoticesTest, IntervalTable) {
    struct Case {
        const char *name;
        qint64 popRate;
        qint64 secondsSinceShown;  // -1: never shown
        bool shown;
    };
    const Case cases[] = {
        {"never shown, long interval", 10000, -1, true},
        {"popRate 0, same second", 0, 0, false},
        {"popRate 0, one second later", 0, 1, true},
        {"popRate 24, a day", 24, 86400, false},
        {"popRate 24, a day and a second", 24, 86401, true},
        {"popRate -1", -1, 0, true},
        {"huge popRate", std::numeric_limits<qint64>::max(), 1'000'000'000, false},
    };
    for (const Case &c : cases) {
        HomeFixture local;
        // That is 1,800,000,000 s, far more than the 36,000,000 s of a popRate of 10000, so the
        // first case is due.
        local.setNow(1'800'000'000'000);  // a notice never shown counts from the epoch
        HomePageLogic logic(local.services());
        local.popNotice = notice(43, c.popRate);
        if (c.secondsSinceShown < 0) {
            // All the cases share id 43, so a time stored by another case would otherwise count
            // here.
            QCoro::waitFor(SpUtil::remove(HomePageLogic::noticeShownAt(43).key()));
        } else {
            QCoro::waitFor(SpUtil::putInt(HomePageLogic::noticeShownAt(43).key(), local.now() / 1000 - c.secondsSinceShown));
        }
        QCoro::waitFor(logic.globalNoticePop());
        EXPECT_EQ(local.notices.size(), c.shown ? 1u : 0u) << c.name;
    }
}

TEST_F(HomeNoticesTest, ATapOpensTheTargetAndAnyCloseAllowsTheNextDialog) {
    HomePageLogic logic(fx.services());
    // With a popRate of 0 one second is enough, so the jumps of 2 s below make the notice due
    // again and only an occupied dialog slot could stop it.
    fx.popNotice = notice(42, 0);
    step(logic);
    ASSERT_EQ(fx.notices.size(), 1u);
    // The tap runs the notice's action and the close frees the slot. They are separate callbacks,
    // called in this order for a tap.
    fx.notices.back().tap();
    fx.notices.back().closed();
    EXPECT_EQ(fx.openedTargets, QStringList{"https://www.corvantis.test/welcome"});
    EXPECT_EQ(logic.state().curDialog, CurDialog::none);

    // A close by a click beside the picture runs no action but frees the slot too.
    fx.setNow(fx.now() + 2000);
    step(logic);
    ASSERT_EQ(fx.notices.size(), 2u);
    fx.notices.back().closed();
    EXPECT_EQ(logic.state().curDialog, CurDialog::none);
    EXPECT_EQ(fx.openedTargets.size(), 1);
    fx.setNow(fx.now() + 2000);
    step(logic);
    EXPECT_EQ(fx.notices.size(), 3u);
}

TEST_F(HomeNoticesTest, UrgentBarFollowsTheLastReply) {
    HomePageLogic logic(fx.services());
    fx.urgent = QStringLiteral("Maintenance tonight");
    step(logic);
    EXPECT_TRUE(logic.state().showUrgentNotice);
    EXPECT_EQ(logic.state().urgentNotice, "Maintenance tonight");
    // An empty text is a reply that says there is no notice, while reset() below leaves no reply
    // at all. Both hide the bar.
    fx.urgent = QString();
    step(logic);
    EXPECT_FALSE(logic.state().showUrgentNotice) << "an empty text hides the bar";
    EXPECT_EQ(logic.state().urgentNotice, "");
    // Brings the bar back first, so that the failed request has something to hide.
    fx.urgent = QStringLiteral("Back");
    step(logic);
    fx.urgent.reset();
    step(logic);
    EXPECT_FALSE(logic.state().showUrgentNotice) << "a failed request hides the bar";
}

// The urgent notice is the signed-in user's: a sign-out (a forced one too) takes the bar away,
// and a reply that comes after it shows nothing.
TEST_F(HomeNoticesTest, TheUrgentBarGoesWithTheSession) {
    HomePageLogic logic(fx.services());
    logic.onInit();
    fx.urgent = QStringLiteral("Maintenance tonight");
    step(logic);
    ASSERT_TRUE(logic.state().showUrgentNotice);
    // The handler of the event looks at the sign-in state, so this has to change before the event
    // is fired.
    fx.signedIn = false;
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    ASSERT_TRUE(waitUntil([&] { return !logic.state().showUrgentNotice; }));
    EXPECT_EQ(logic.state().urgentNotice, "");
    // The bar was cleared without asking the service again.
    EXPECT_EQ(fx.urgentRequests, 1);

    fx.signedIn = true;
    step(logic);
    ASSERT_TRUE(logic.state().showUrgentNotice);
    // Runs while the request is under way, which places the sign-out between the question and its
    // reply.
    fx.whileUrgentAsked = [this] { fx.signedIn = false; };
    step(logic);
    EXPECT_FALSE(logic.state().showUrgentNotice) << "a reply that came after the sign-out";
    fx.whileUrgentAsked = {};
}

TEST_F(HomeNoticesTest, NothingIsFetchedSignedOutOrOffTheHomeTab) {
    HomePageLogic logic(fx.services());
    fx.popNotice = notice(42, 0);
    fx.signedIn = false;
    step(logic);
    fx.signedIn = true;
    fx.homeTab = false;
    step(logic);
    EXPECT_EQ(fx.popRequests + fx.urgentRequests, 0);
    fx.homeTab = true;
    logic.onInit();
    // The event leads to the same round as step(), now with the user signed in and the home tab in
    // front, so each notice is asked for once.
    EventBus::shared().fire(EventKeys::kOVUserInfoChangedNotification);
    ASSERT_TRUE(waitUntil([&] { return fx.urgentRequests == 1; }));
    EXPECT_EQ(fx.popRequests, 1);
}

TEST_F(HomePageLogicTest, StartUpWaitsForTheUpdateDialogThenStopsACoreOfAnEarlierRunThenConnects) {
    *fx.upgradeDone = false;
    fx.connectOnStart = true;
    fx.coreRunning = true;
    HomePageLogic logic(fx.services());
    // Detached, because onReady() does not get past the update dialog until upgradeDone is set.
    startDetached(logic.onReady());
    ASSERT_TRUE(waitSettled());  // what starts beside the open update dialog would have started by now
    EXPECT_EQ(fx.startOrder, QStringList{"upgrade"}) << "nothing else while the update dialog is open";
    *fx.upgradeDone = true;
    ASSERT_TRUE(waitUntil([&] { return fx.startOrder.size() == 3; }));
    // The core found running is stopped before the connect the user asked for at start.
    EXPECT_EQ(fx.startOrder, (QStringList{"upgrade", "core", "auto-connect"}));
    EXPECT_EQ(fx.closes, 1);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    EXPECT_EQ(fx.starts, 1);

    // Without the auto-connect the page stays disconnected: the core it found is not its own.
    HomeFixture second;
    second.coreRunning = true;
    HomePageLogic other(second.services());
    // The update dialog is not held open for this fixture, so onReady() can be awaited to its end.
    QCoro::waitFor(other.onReady());
    EXPECT_EQ(second.closes, 1);
    EXPECT_EQ(other.state().phase(), ConnectPhase::disconnected);
    EXPECT_FALSE(other.state().switchState());
    EXPECT_EQ(second.starts, 0);

    // A connect of this run made before the check is never stopped by it.
    HomeFixture third;
    third.coreRunning = true;
    *third.upgradeDone = false;
    HomePageLogic mine(third.services());
    startDetached(mine.onReady());
    // Connects while onReady() still waits for the update dialog, so the core check later finds a
    // connection this logic made itself.
    QCoro::waitFor(mine.switchOn());
    ASSERT_EQ(mine.state().phase(), ConnectPhase::connected);
    *third.upgradeDone = true;
    // The two entries are the update and the core check. The check still takes place, but the
    // close is left out because the phase is connected.
    ASSERT_TRUE(waitUntil([&] { return third.startOrder.size() == 2; }));
    ASSERT_TRUE(waitSettled());  // a close would have been asked for by now
    EXPECT_EQ(third.closes, 0);
    EXPECT_EQ(mine.state().phase(), ConnectPhase::connected);
}

TEST_F(HomePageLogicTest, ALanguageChangeWhileConnectingRewritesTheTextAtOnce) {
    // Leaves time to change the language while the phase is still connecting.
    fx.startDelayMs = 300;
    HomePageLogic logic(fx.services());
    QCoro::waitFor(logic.onReady());
    logic.state().setSwitchState(true);
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connecting; }));
    // The new strings have to be loaded before the event is fired, as the text is made from
    // whichever language is loaded.
    S::load(Locale{"zh", std::nullopt, "CN"});
    EventBus::shared().fire(EventKeys::klocalLanguageStoreKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() != ConnectPhase::connecting; }));
    EXPECT_EQ(logic.state().connectText(), S::current().home_connected());
    EXPECT_NE(logic.state().connectText(), QStringLiteral("CONNECTED"));
    // No event follows here and the text is English again at once, so it is built from the phase
    // when it is read. This also puts the language back for the tests that come after.
    S::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_EQ(logic.state().connectText(), QStringLiteral("CONNECTED"));
    ASSERT_TRUE(waitUntil([&] { return !logic.isBusy(); }));
}
