#include <gtest/gtest.h>

#include "host/helper_service_client.h"
#include "host/system_dns.h"
#include "standins/helper/shell_words.h"
#include "tests/host/fake_helper.h"
#include "tests/host/host_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace std::chrono_literals;
using ov::host::NetworkInterfaceState;
using Kind = NetworkInterfaceState::Kind;
using ov::test::FakeHelper;

namespace {

NetworkInterfaceState link(const QString &name, Kind kind = Kind::Other, bool up = true) {
    return {name, up, false, kind, {QHostAddress("192.168.1.2")}};
}

// A machine with the usual uplinks, a PPPoE one and another VPN, and our tunnel once it is up.
struct DnsFixture : ::testing::Test {
    // The host's looks for the tunnel link are on this clock.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    ov::test::HostFixture f;
    FakeHelper helper;
    QString tunnel = "utun19827";
    QList<NetworkInterfaceState> interfaces{
        {"lo", true, true, Kind::Other, {QHostAddress("127.0.0.1")}},
        link("eth0"),
        link("ppp0", Kind::Ppp),
        link("wg0", Kind::Tunnel),
        {"utun19827", true, false, Kind::Tunnel, {QHostAddress("172.19.0.1")}},
        link("wlan0"),
    };

    void SetUp() override {
        f.plugin.helperServiceClient().setBaseUrl(helper.baseUrl());
        f.plugin.systemDns().setInterfaceSource([this] { return interfaces; });
        f.plugin.systemDns().setTunnelLinkSource([this] { return tunnel; });
        f.plugin.systemDns().setTiming({2s, 10ms});
    }
    QVariant dns(const QStringList &servers) { return QVariantMap{{"dns", servers}}; }
    std::optional<ov::engine::MethodResponse> callAdvancing(const QString &method, const QVariant &args) {
        auto got = std::make_shared<std::optional<ov::engine::MethodResponse>>();
        f.app.invokeMethod(method, args, [got](const ov::engine::MethodResponse &r) { *got = r; });
        clock->runUntil([&] { return got->has_value(); });
        return *got;
    }
    // Lets the host look for the link `looks` times.
    void look(int looks) {
        for (int i = 0; i < looks; ++i) {
            ASSERT_TRUE(ov::test::waitUntil([&] { return clock->pendingCount() == 1; }));
            clock->fireNext();
        }
    }
    void removeTunnel() {
        interfaces.erase(std::remove_if(interfaces.begin(), interfaces.end(), [&](const auto &i) { return i.name == tunnel; }),
                         interfaces.end());
    }
};

const QStringList kSetOnTunnel{"resolvectl dns 'utun19827' '172.19.0.1' 'fdfe:dcba:9876::1'",
                               "resolvectl domain 'utun19827' '~.'", "resolvectl default-route 'utun19827' 'yes'"};

}  // namespace

TEST_F(DnsFixture, TheDnsGoesOnTheTunnelLinkOnlyAndNothingOnThePhysicalLinks) {
    auto r = f.call("setSystemDns", dns({"172.19.0.1", "fdfe:dcba:9876::1"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_EQ(helper.commands(), kSetOnTunnel);
    EXPECT_EQ(helper.paths(), (QStringList{"macCmd", "macCmd", "macCmd"}));

    helper.log.clear();
    r = f.call("setSystemDns", dns({}));
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_EQ(helper.commands(), QStringList{"resolvectl revert 'utun19827'"});
}

TEST_F(DnsFixture, TheCommandsWaitForTheTunnelLinkToComeUp) {
    removeTunnel();
    std::optional<ov::engine::MethodResponse> reply;
    f.app.invokeMethod("setSystemDns", dns({"172.19.0.1", "fdfe:dcba:9876::1"}), [&](const auto &r) { reply = r; });
    look(10);
    EXPECT_FALSE(reply.has_value());
    EXPECT_TRUE(helper.log.isEmpty());
    interfaces << NetworkInterfaceState{tunnel, false, false, Kind::Tunnel, {}};  // there, still down
    look(5);
    EXPECT_TRUE(helper.log.isEmpty());
    interfaces.last().up = true;
    look(1);  // the commands go out; the helper's answers end the call, not its time limit
    ASSERT_TRUE(ov::test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->value, QVariant(true));
    EXPECT_EQ(helper.commands(), kSetOnTunnel);
}

TEST_F(DnsFixture, ALinkThatNeverComesUpOrIsGoneGetsNothing) {
    removeTunnel();
    f.plugin.systemDns().setTiming({200ms, 10ms});
    auto r = callAdvancing("setSystemDns", dns({"172.19.0.1"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(false));  // not in place
    r = f.call("setSystemDns", dns({}));  // the core took its link and its DNS with it
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(true));  // nothing left to revert
    tunnel.clear();  // no configuration with a tun inbound was started
    interfaces << link("utun19827", Kind::Tunnel);
    r = f.call("setSystemDns", dns({"172.19.0.1"}));
    EXPECT_EQ(r->value, QVariant(false));
    r = f.call("setSystemDns", dns({}));
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_TRUE(helper.log.isEmpty());
}

TEST_F(DnsFixture, EveryLinkNameArrivesAsOneWord) {
    const QString names[] = {"my link", "a\"b", "it's", "$HOME", "back\\slash"};
    for (const QString &n : names) {
        SCOPED_TRACE(qPrintable(n));
        helper.log.clear();
        tunnel = n;
        interfaces = {link(n, Kind::Tunnel)};
        ASSERT_TRUE(f.call("setSystemDns", dns({"1.1.1.1"})).has_value());
        ASSERT_EQ(helper.commands().size(), 3);
        const auto words = ov::standins::splitShellWords(helper.commands()[0]);
        ASSERT_TRUE(words.has_value()) << helper.commands()[0].toStdString();
        EXPECT_EQ(*words, (QStringList{"resolvectl", "dns", n, "1.1.1.1"}));
        EXPECT_EQ(ov::standins::splitShellWords(helper.commands()[1]), (QStringList{"resolvectl", "domain", n, "~."}));
    }
}

// Without a helper nothing can change: the answer says so, so that a revert the helper took
// with it is made again once there is one.
TEST_F(DnsFixture, NoHelperAnswersFalseAfterTryingEveryCommand) {
    helper.answer = [](const QString &) { return std::nullopt; };
    auto r = f.call("setSystemDns", dns({"172.19.0.1"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(false));
    EXPECT_EQ(helper.commands().size(), 3);  // a failed command does not stop the next
    r = f.call("setSystemDns", dns({}));
    EXPECT_EQ(r->value, QVariant(false));
}

TEST_F(DnsFixture, MalformedArgumentsAnswerFalseAndSendNothing) {
    const QVariant bad[] = {
        QVariant(),
        QVariant(QStringList{"1.1.1.1"}),
        QVariantMap{},
        QVariantMap{{"dns", "1.1.1.1"}},
        QVariantMap{{"dns", QVariantList{"1.1.1.1", 8}}},
        QVariantMap{{"servers", QStringList{}}},
    };
    for (const QVariant &args : bad) {
        const auto r = f.call("setSystemDns", args);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->value, QVariant(false));
    }
    // Calls are handled in order: the commands of the next one are the first the helper sees.
    ASSERT_TRUE(f.call("setSystemDns", dns({"1.1.1.1"})).has_value());
    EXPECT_EQ(helper.commands(), (QStringList{"resolvectl dns 'utun19827' '1.1.1.1'", "resolvectl domain 'utun19827' '~.'",
                                              "resolvectl default-route 'utun19827' 'yes'"}));
}

TEST_F(DnsFixture, TheLastCallWins) {
    // A connect's DNS and the disconnect's revert issued back to back, as a quick connect and
    // disconnect does: the revert comes last.
    QStringList replies;
    f.app.invokeMethod("setSystemDns", dns({"172.19.0.1"}), [&](const auto &r) { replies << "set:" + r.value.toString(); });
    f.app.invokeMethod("setSystemDns", dns({}), [&](const auto &r) { replies << "revert:" + r.value.toString(); });
    ASSERT_TRUE(ov::test::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (QStringList{"set:true", "revert:true"}));
    EXPECT_EQ(helper.commands(), (QStringList{"resolvectl dns 'utun19827' '172.19.0.1'", "resolvectl domain 'utun19827' '~.'",
                                              "resolvectl default-route 'utun19827' 'yes'", "resolvectl revert 'utun19827'"}));

    // A set still waiting for its link gives way to the revert that follows it.
    helper.log.clear();
    replies.clear();
    removeTunnel();
    f.app.invokeMethod("setSystemDns", dns({"172.19.0.1"}), [&](const auto &r) { replies << "set:" + r.value.toString(); });
    f.app.invokeMethod("setSystemDns", dns({}), [&](const auto &r) { replies << "revert:" + r.value.toString(); });
    ASSERT_TRUE(clock->runUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (QStringList{"set:false", "revert:true"}));
    EXPECT_TRUE(helper.log.isEmpty());
}
