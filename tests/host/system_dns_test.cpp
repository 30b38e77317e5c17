#include <gtest/gtest.h>

#include "host/helper_service_client.h"
#include "host/system_dns.h"
#include "standins/helper/shell_words.h"
#include "tests/host/fake_helper.h"
#include "tests/host/host_fixture.h"

using ov::host::NetworkInterfaceState;
using ov::test::FakeHelper;

namespace {

NetworkInterfaceState link(const QString &name) {
    return {name, true, false, false, {{QHostAddress("192.168.1.2"), {}}}};
}

struct DnsFixture : ::testing::Test {
    ov::test::HostFixture f;
    FakeHelper helper;
    QList<NetworkInterfaceState> interfaces{
        {"lo", true, true, false, {{QHostAddress("127.0.0.1"), {}}}},
        link("eth0"),
        {"utun19827", true, false, true, {{QHostAddress("172.19.0.1"), QHostAddress("172.19.0.1")}}},
        link("wlan0"),
    };

    void SetUp() override {
        f.plugin.helperServiceClient().setBaseUrl(helper.baseUrl());
        f.plugin.systemDns().setInterfaceSource([this] { return interfaces; });
    }
    QVariant dns(const QStringList &servers) { return QVariantMap{{"dns", servers}}; }
};

}  // namespace

TEST_F(DnsFixture, OneCommandPerLinkInOrder) {
    auto r = f.call("setSystemDns", dns({}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_EQ(helper.commands(), (QStringList{"resolvectl revert 'eth0'", "resolvectl revert 'wlan0'"}));
    EXPECT_EQ(helper.paths(), (QStringList{"macCmd", "macCmd"}));

    helper.log.clear();
    r = f.call("setSystemDns", dns({"172.19.0.1", "fdfe:dcba:9876::1"}));
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_EQ(helper.commands(), (QStringList{"resolvectl dns 'eth0' '172.19.0.1' 'fdfe:dcba:9876::1'",
                                              "resolvectl dns 'wlan0' '172.19.0.1' 'fdfe:dcba:9876::1'"}));
}

TEST_F(DnsFixture, EveryLinkNameArrivesAsOneWord) {
    const QString names[] = {"my link", "a\"b", "it's", "$HOME", "back\\slash"};
    interfaces.clear();
    for (const QString &n : names) interfaces << link(n);
    ASSERT_TRUE(f.call("setSystemDns", dns({"1.1.1.1"})).has_value());
    ASSERT_EQ(helper.commands().size(), std::size(names));
    for (qsizetype i = 0; i < helper.commands().size(); ++i) {
        const auto words = ov::standins::splitShellWords(helper.commands()[i]);
        ASSERT_TRUE(words.has_value()) << helper.commands()[i].toStdString();
        EXPECT_EQ(*words, (QStringList{"resolvectl", "dns", names[i], "1.1.1.1"}));
    }
}

TEST_F(DnsFixture, NoLinksOrNoHelperStillAnswerTrue) {
    interfaces = {interfaces.first()};  // loopback only
    auto r = f.call("setSystemDns", dns({}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_TRUE(helper.log.isEmpty());

    interfaces << link("eth0") << link("eth1");
    helper.answer = [](const QString &) { return std::nullopt; };
    r = f.call("setSystemDns", dns({"172.19.0.1"}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, QVariant(true));
    EXPECT_EQ(helper.commands().size(), 2);  // a failed command does not stop the next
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
    ov::test::spin(50);
    EXPECT_TRUE(helper.log.isEmpty());
}

TEST_F(DnsFixture, TheLastCallsCommandsAreSentLast) {
    // A connect's DNS and the disconnect's revert issued back to back, as a quick connect and
    // disconnect does: the revert must win on every link.
    QStringList replies;
    f.app.invokeMethod("setSystemDns", dns({"172.19.0.1"}), [&](const auto &r) { replies << "set:" + r.value.toString(); });
    f.app.invokeMethod("setSystemDns", dns({}), [&](const auto &r) { replies << "revert:" + r.value.toString(); });
    ASSERT_TRUE(ov::test::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (QStringList{"set:true", "revert:true"}));
    EXPECT_EQ(helper.commands(), (QStringList{"resolvectl dns 'eth0' '172.19.0.1'", "resolvectl dns 'wlan0' '172.19.0.1'",
                                              "resolvectl revert 'eth0'", "resolvectl revert 'wlan0'"}));
}
