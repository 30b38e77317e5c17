/*
 * Drives the host plugin in both directions over one messenger: calls by name from the App side,
 * judged by their reply or their silence, and calls sent by the plugin, which the fixture records
 * in appCalls. Delivery is not immediate, so a test waits for the expected number of calls, or for
 * the messenger to finish delivering before it checks that nothing came. The fixture replaces the
 * process terminator, so an exit is recorded and the test run goes on.
 */
#include <gtest/gtest.h>

#include "host/platform/system_wake_watcher.h"
#include "tests/host/host_fixture.h"

using ov::test::HostFixture;

TEST(OvApplePluginDispatch, RowsOfTheShell) {
    HostFixture f;
    auto log = f.call(QStringLiteral("readTunnelLog"));
    ASSERT_TRUE(log && log->isSuccess());
    EXPECT_EQ(log->value.typeId(), QMetaType::QString);
    // An invalid value would also convert to an empty text; the type check above tells the two
    // apart.
    EXPECT_EQ(log->value.toString(), QString());

    auto store = f.call(QStringLiteral("isMacAppStoreVersion"));
    ASSERT_TRUE(store && store->isSuccess());
    EXPECT_EQ(store->value, QVariant(false));
}

TEST(OvApplePluginDispatch, NamesMatchExactlyAndCaseSensitively) {
    HostFixture f;
    // Several are near misses of "exitApp", by case or a leading space. A lookup that folded case
    // or trimmed would record an exit.
    for (const char *name : {"ExitApp", "exitapp", "openFullDiskAccessSettings", "setIsSmartNode", " exitApp", ""}) {
        SCOPED_TRACE(name);
        auto r = f.call(QString::fromLatin1(name));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->isNotImplemented());
    }
    EXPECT_FALSE(f.exitStatus.has_value());
}

TEST(OvApplePluginDispatch, ExitAppEndsWithStatusZeroAndNoReply) {
    HostFixture f;
    // No answer is expected, so the wait is always spent in full: 100 ms instead of the default 30
    // seconds.
    auto r = f.call(QStringLiteral("exitApp"), {}, 100);
    EXPECT_FALSE(r.has_value());
    ASSERT_TRUE(f.exitStatus.has_value());
    EXPECT_EQ(*f.exitStatus, 0);
}

TEST(OvApplePluginDispatch, RowsWithoutReplyStaySilent) {
    HostFixture f;
    for (const char *name : {"check_service_running", "resetVPNConfig"}) {
        SCOPED_TRACE(name);
        // Silence differs from an unknown name, which would be answered as not implemented.
        EXPECT_FALSE(f.call(QString::fromLatin1(name), {}, 100).has_value());
    }
}

TEST(OvApplePluginSenders, NothingIsSentWithoutAChannel) {
    // The App side still listens on the messenger, so a call sent in spite of the missing
    // registration would be recorded.
    HostFixture f(/*registered=*/false);
    f.plugin.sendSystemWakeup();
    f.plugin.sendShowToast(QStringLiteral("x"));
    f.plugin.sendStartServiceError(QStringLiteral("x"));
    f.plugin.sendOnTokenRefreshed(QStringLiteral("t"), QStringLiteral("old"));
    f.plugin.sendApiListBackgroundUpdate({});
    f.plugin.sendApplicationShouldHandleReopen();
    EXPECT_FALSE(f.plugin.sendApplicationShouldTerminate([](const auto &) {}));
    ASSERT_TRUE(ov::test::waitDelivered(f.messenger));
    EXPECT_TRUE(f.appCalls.isEmpty());
}

TEST(OvApplePluginSenders, ArgumentsHaveTheirShapes) {
    HostFixture f;
    f.plugin.sendShowToast(QStringLiteral("AppleScript Error: [], []"));
    f.plugin.sendStartServiceError(QStringLiteral("singbox core failed to start"));
    f.plugin.sendOnTokenRefreshed(QStringLiteral("tok"), QStringLiteral("old"));
    // The indexes below rely on the calls arriving in the order they were sent.
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.appCalls.size() == 3; }));
    EXPECT_EQ(f.appMethods(), (QStringList{"showToast", "startServiceError", "onTokenRefreshed"}));
    EXPECT_EQ(f.appCalls[0].arguments.toMap().value("msg"), QVariant(QStringLiteral("AppleScript Error: [], []")));
    EXPECT_EQ(f.appCalls[1].arguments.typeId(), QMetaType::QString);  // a bare text, not a map
    // Compares the whole map, so an extra key fails as well as a wrong value.
    EXPECT_EQ(f.appCalls[2].arguments.toMap(), (QVariantMap{{"token", "tok"}, {"replacedToken", "old"}}));
}

TEST(OvApplePluginWake, EveryWakeSendsOneCall) {
    HostFixture f;
    ov::host::SystemWakeWatcher watcher;
    f.plugin.observeSystemWake(&watcher);
    watcher.onPrepareForSleep(true);  // going to sleep: nothing
    watcher.onPrepareForSleep(false);
    // A second wake with no sleep in between still counts: wakes are not merged.
    watcher.onPrepareForSleep(false);
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.appCalls.size() == 2; }));
    ASSERT_TRUE(ov::test::waitDelivered(f.messenger));  // a third call would have come by now
    EXPECT_EQ(f.appMethods(), (QStringList{"systemWakeup", "systemWakeup"}));
    EXPECT_FALSE(f.appCalls[0].arguments.isValid());
}
