#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

UserDeviceDetailList deviceWithId(const QString &id) {
    UserDeviceDetailList device;
    device.deviceId = id;
    return device;
}

// Fake services with a hand-driven clock: scheduled callbacks run when the test advances time.
struct HomeFixture {
    bool network = true;
    bool signedIn = true;
    std::optional<OVUserInfo> info;
    QString deviceId = QStringLiteral("dev-1");
    int startDelayMs = 50;
    QList<int> startResults;  // 1 true, 0 false, -1 raise; taken in order, the last repeats
    int closeDelayMs = 50;
    qint64 now = 1'000'000'000;

    int signInOpened = 0;
    int starts = 0;
    int closes = 0;
    int nodeReloads = 0;
    QStringList reports;
    QStringList toasts;
    QList<qint64> deviceLimits;
    std::vector<std::pair<qint64, std::function<void()>>> timers;

    HomeServices services() {
        HomeServices s;
        s.networkAvailable = [this] { return network; };
        s.signedIn = [this] { return signedIn; };
        s.openSignIn = [this] { ++signInOpened; };
        s.userInfo = [this] { return info; };
        s.deviceId = [this]() -> QCoro::Task<QString> { co_return deviceId; };
        s.deviceInfo = []() -> QCoro::Task<QVariantMap> {
            co_return QVariantMap{{"deviceInfo", "Box"}, {"deviceType", "2"}, {"systemVersion", "6.1.0"}};
        };
        s.deviceDiyName = [](const QString &) { return std::optional<QString>(QStringLiteral("Desk")); };
        s.startVPN = [this]() -> QCoro::Task<bool> {
            ++starts;
            const int result = startResults.isEmpty() ? 1
                               : startResults.size() == 1 ? startResults.first()
                                                          : startResults.takeFirst();
            co_await QCoro::sleepFor(std::chrono::milliseconds(startDelayMs));
            if (result < 0) throw std::runtime_error("engine refused");
            co_return result == 1;
        };
        s.closeVPN = [this]() -> QCoro::Task<void> {
            ++closes;
            co_await QCoro::sleepFor(std::chrono::milliseconds(closeDelayMs));
        };
        s.report = [this](const QString &operation) -> QCoro::Task<void> {
            reports << operation;
            co_return;
        };
        s.reloadNodes = [this] { ++nodeReloads; };
        s.toast = [this](const QString &message) { toasts << message; };
        s.showDeviceLimit = [this](qint64 allowed) { deviceLimits << allowed; };
        s.schedule = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            timers.emplace_back(now + delay.count(), std::move(fire));
        };
        s.nowMs = [this] { return now; };
        return s;
    }

    // Moves the clock on and fires what fell due.
    void advance(std::chrono::milliseconds by) {
        now += by.count();
        for (size_t i = 0; i < timers.size();) {
            if (timers[i].first <= now) {
                auto fire = std::move(timers[i].second);
                timers.erase(timers.begin() + i);
                fire();
            } else {
                ++i;
            }
        }
        spin(10);
    }
};

class HomePageLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoro::waitFor(SpUtil::getInstance());
        for (const QString &key : {HomePageLogic::kFirstInHomeKey, HomePageLogic::kOpenTimeKey,
                                   HomePageLogic::kCloseTimeKey, HomePageLogic::kSystemProxyKey}) {
            QCoro::waitFor(SpUtil::remove(key));
        }
    }
    void TearDown() override { spin(20); }

    HomeFixture fx;
};

}  // namespace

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
        if (c.hasList) {
            QList<UserDeviceDetailList> list;
            for (const QString &id : c.ids) list << deviceWithId(id);
            info.userDeviceDetailList = list;
        }
        info.onlineDeviceHave = c.have;
        info.onlineDeviceAllow = c.allow;
        EXPECT_EQ(HomePageLogic::deviceLimitReached(info, "dev-1"), c.refused) << c.name;
    }
    EXPECT_FALSE(HomePageLogic::deviceLimitReached(std::nullopt, "dev-1"));
}

TEST_F(HomePageLogicTest, ConnectShowsConnectingThenConnectedAndReportsOnFiveSecondsLater) {
    HomePageLogic logic(fx.services());
    QStringList texts;
    logic.listen(&logic, {}, [&] {
        if (texts.isEmpty() || texts.last() != logic.state().connectText()) texts << logic.state().connectText();
    });
    logic.state().setSwitchState(true);  // the toggle moved
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    EXPECT_EQ(texts, (QStringList{"CONNECTING...", "CONNECTED"}));
    EXPECT_TRUE(logic.state().switchState());
    ASSERT_TRUE(waitUntil([&] { return logic.state().localDevice.deviceId.has_value(); }));
    EXPECT_EQ(logic.state().localDevice.deviceId, "dev-1");
    EXPECT_EQ(logic.state().localDevice.online, "Y");
    EXPECT_EQ(logic.state().localDevice.spare2, "6.1.0");
    EXPECT_EQ(logic.state().localDevice.deviceDiyName, "Desk");

    fx.advance(4900ms);
    EXPECT_TRUE(fx.reports.isEmpty());
    fx.advance(100ms);
    EXPECT_EQ(fx.reports, QStringList{"on"});
    EXPECT_EQ(fx.nodeReloads, 1);
    EXPECT_EQ(SpUtil::getInt(HomePageLogic::kOpenTimeKey), fx.now);
}

TEST_F(HomePageLogicTest, NodeRefreshAfterOnReportAtMostEveryFiveMinutes) {
    QCoro::waitFor(SpUtil::putInt(HomePageLogic::kOpenTimeKey, fx.now - 299000));
    HomePageLogic logic(fx.services());
    logic.state().setSwitchState(true);
    startDetached(logic.switchOn());
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected; }));
    fx.advance(5000ms);
    EXPECT_EQ(fx.reports, QStringList{"on"});
    EXPECT_EQ(fx.nodeReloads, 1) << "304 s after the last refresh";

    QCoro::waitFor(SpUtil::putInt(HomePageLogic::kOpenTimeKey, fx.now - 1000));
    startDetached(logic.switchOff(false));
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
    EXPECT_EQ(logic.state().phase(), ConnectPhase::disconnecting);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected; }));
    EXPECT_FALSE(logic.state().switchState());
    EXPECT_FALSE(logic.state().localDevice.deviceId.has_value());
    EXPECT_EQ(fx.reports, QStringList{"off"});
    fx.advance(5000ms);  // the on-report finds the toggle off; the off follow-up repeats "off"
    EXPECT_EQ(fx.reports, (QStringList{"off", "off"}));
    EXPECT_EQ(fx.closes, 1);
}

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
        EXPECT_EQ(f.deviceLimits, c.full ? QList<qint64>{3} : QList<qint64>{}) << c.name;
    }
}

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
        EXPECT_EQ(logic.state().switchState(), c.end == ConnectPhase::connected) << c.name;
        EXPECT_FALSE(logic.isBusy()) << c.name;
    }
}

TEST_F(HomePageLogicTest, RequestsWhileOneRunsAreIgnored) {
    fx.startDelayMs = 200;
    HomePageLogic logic(fx.services());
    logic.onInit();
    startDetached(logic.switchOn());
    for (int i = 0; i < 20; ++i) {
        startDetached(logic.switchOn());
        startDetached(logic.switchOff());
    }
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);  // the tray
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    spin(20);
    EXPECT_EQ(logic.state().phase(), ConnectPhase::connecting);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }));
    spin(50);
    EXPECT_EQ(fx.starts, 1);
    EXPECT_EQ(fx.closes, 0);
}

TEST_F(HomePageLogicTest, BusRequestsActOnlyInTheMatchingState) {
    HomePageLogic logic(fx.services());
    logic.onInit();
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);  // disconnected: nothing
    spin(30);
    EXPECT_EQ(fx.closes, 0);
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }));
    ASSERT_TRUE(waitUntil([&] { return logic.state().localDevice.deviceId.has_value(); }));
    EventBus::shared().fire(EventKeys::kvpnShouldOpenNotificationKey);  // connected: nothing
    spin(30);
    EXPECT_EQ(fx.starts, 1);
    EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }));
    EXPECT_EQ(fx.closes, 1);
    EXPECT_EQ(fx.reports, QStringList{"off"});
    EXPECT_FALSE(logic.state().localDevice.deviceId.has_value()) << "the record ends with the connection";
}

TEST_F(HomePageLogicTest, StatusEventFollowsTheStoredFlag) {
    QList<bool> managerFlags;
    HomeServices s = fx.services();
    s.setManagerConnected = [&](bool on) { managerFlags << on; };
    HomePageLogic watched(s);
    watched.onInit();
    QList<bool> events;
    QObject::connect(&watched.state(), &HomePageState::vpnStateChanged, [&](bool on) { events << on; });

    QCoro::waitFor(SpUtil::putBool(HomePageLogic::kSystemProxyKey, true));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 1; }));
    EXPECT_EQ(watched.state().connectText(), "CONNECTED");
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);  // same value: no event
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 2; }));
    QCoro::waitFor(SpUtil::putBool(HomePageLogic::kSystemProxyKey, false));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return managerFlags.size() == 3; }));
    EXPECT_EQ(watched.state().connectText(), "TAP TO CONNECT");
    EXPECT_EQ(managerFlags, (QList<bool>{true, true, false}));
    EXPECT_EQ(events, (QList<bool>{true, false}));
}

TEST_F(HomePageLogicTest, FirstVisitIsStoredOnce) {
    HomePageLogic first(fx.services());
    first.onInit();
    EXPECT_TRUE(first.firstInHome());
    spin(20);
    HomePageLogic second(fx.services());
    second.onInit();
    EXPECT_FALSE(second.firstInHome());
}

TEST_F(HomePageLogicTest, ToggleIsIgnoredWhileConnectingOrDisconnecting) {
    fx.startDelayMs = 200;
    fx.closeDelayMs = 200;
    HomePageLogic logic(fx.services());
    EXPECT_TRUE(logic.toggle(true));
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
