// The home controller over the real VPN service, engine controller and engine layer, with a
// scripted host: what the toggle shows follows the engine, and the device report follows the
// connection.
#include <gtest/gtest.h>

#include "orvane/generated/s.h"
#include "orvane/pages/home/home_page_logic.h"
#include "tests/home/home_fixture.h"
#include "tests/vpn_serve/vpn_service_fixture.h"

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {
// The home controller's services, its connect and disconnect going through the VPN service.
HomeServices servicesOver(VpnServiceFixture &f, HomeFixture &fx) {
    HomeServices services = fx.services();
    services.startVPN = [&f] { return f.service.startVPN(); };
    services.closeVPN = [&f] { return f.service.closeVPN(); };
    return services;
}
}  // namespace

TEST(HomeOverVpnService, TheToggleConnectsThroughTheEngineReportsOnLaterAndDisconnects) {
    VpnServiceFixture f;
    f.pagesDisconnect = false;  // the home controller below answers close requests itself
    f.host.answer("startCmdService", true, 150);
    HomeFixture fx;
    HomePageLogic logic(servicesOver(f, fx));
    logic.onInit();
    QStringList texts;
    logic.listen(&logic, {}, [&] {
        if (texts.isEmpty() || texts.last() != logic.state().connectText()) texts << logic.state().connectText();
    });

    ASSERT_TRUE(logic.toggle(true));
    EXPECT_EQ(logic.state().connectText(), "CONNECTING...");
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(logic.toggle(i % 2 == 1)) << "taps while connecting";
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::connected && !logic.isBusy(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return f.flagAtStatusEvents.contains(true); })) << "the status event after the start";
    EXPECT_EQ(texts, (QStringList{"TAP TO CONNECT", "CONNECTING...", "CONNECTED"})) << "never back to the start on the way";
    EXPECT_TRUE(f.service.isSystemProxy());
    EXPECT_EQ(f.host.callsOf("startCmdService").size(), 1);

    fx.advance(4900ms);
    EXPECT_TRUE(fx.reports.isEmpty());
    fx.advance(100ms);
    EXPECT_EQ(fx.reports, QStringList{"on"});

    const qsizetype statusBefore = f.flagAtStatusEvents.size();
    ASSERT_TRUE(logic.toggle(false));
    EXPECT_EQ(logic.state().connectText(), "DISCONNECTING...");
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }, 10000));
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_FALSE(f.host.callsOf("stopSingbox").isEmpty());
    EXPECT_EQ(fx.reports, (QStringList{"on", "off"}));
    ASSERT_TRUE(waitUntil([&] { return f.flagAtStatusEvents.size() > statusBefore && !f.flagAtStatusEvents.last(); }))
        << "the status event after the stop";
    EXPECT_EQ(logic.state().connectText(), "TAP TO CONNECT");
}

TEST(HomeOverVpnService, AFailedStartEndsDisconnectedWithoutAStuckConnectingText) {
    VpnServiceFixture f;
    f.host.answer("startCmdService", false);
    HomeFixture fx;
    HomePageLogic logic(servicesOver(f, fx));
    logic.onInit();
    ASSERT_TRUE(logic.toggle(true));
    ASSERT_TRUE(waitUntil([&] { return !logic.isBusy(); }, 10000));
    waitUntil([&] { return logic.state().connectText() == "TAP TO CONNECT"; });
    EXPECT_EQ(logic.state().connectText(), "TAP TO CONNECT");
    EXPECT_FALSE(logic.state().switchState());
    EXPECT_FALSE(f.service.isSystemProxy());
}

// The core died at once: the host says so before it answers the start, and the close request
// follows. When the connect outlasts the request's delay (the DNS step is slow), the request
// waits for the connect's end, so the page does not stay on a connection that is gone.
TEST(HomeOverVpnService, ACoreThatDiedAtTheStartEndsDisconnectedWhenTheConnectOutlastsTheCloseRequest) {
    VpnServiceFixture f;
    f.pagesDisconnect = false;  // the home controller below answers close requests itself
    f.host.answer("startCmdService", true, 150);
    f.host.answer("setSystemDns", true, 600);  // past the close request's 100 ms
    HomeFixture fx;
    HomePageLogic logic(servicesOver(f, fx));
    logic.onInit();

    ASSERT_TRUE(logic.toggle(true));
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("startCmdService").isEmpty(); }));
    f.hostCall("startServiceError", QStringLiteral("core exited"));
    // The close request waits its delay on the App's clock, the home fixture's.
    ASSERT_TRUE(waitUntil([&] { return fx.clock->pendingDelays().contains(100ms); }));
    fx.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return !f.host.callsOf("stopSingbox").isEmpty(); }, 10000)) << "the page disconnected";
    ASSERT_TRUE(waitUntil([&] { return logic.state().phase() == ConnectPhase::disconnected && !logic.isBusy(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !f.flagAtStatusEvents.isEmpty() && !f.flagAtStatusEvents.last(); }))
        << "the status event after the stop";
    EXPECT_EQ(logic.state().connectText(), "TAP TO CONNECT");
    EXPECT_FALSE(f.service.isSystemProxy());
    EXPECT_EQ(f.host.callsOf("startCmdService").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return f.dns.isIdle(); }, 10000)) << "the slow DNS answer has come";
}
