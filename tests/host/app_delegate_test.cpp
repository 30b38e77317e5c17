/*
 * Checks how a quit and a reopen pass from the host's delegate to the App. A quit is put to the
 * App as a method call, and the exit, with status 0, waits for a reply of whatever kind; with no
 * channel registered the delegate exits at once. A reopen is answered yes straight away, and the
 * App is called only when the flag passed in is false.
 */
#include <gtest/gtest.h>

#include "host/app_delegate.h"
#include "tests/host/host_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using ov::host::AppDelegate;
using ov::test::HostFixture;

TEST(AppDelegateQuit, NoChannelTerminatesAtOnce) {
    HostFixture f(/*registered=*/false);
    AppDelegate delegate(&f.plugin);
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    delegate.requestQuit();
    EXPECT_EQ(f.exitStatus, 0);
}

TEST(AppDelegateQuit, WaitsForTheAppWithoutTimeout) {
    // Declared before the fixture, so the fake clock is in place while the host is built and goes
    // away only after it.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    HostFixture f;
    AppDelegate delegate(&f.plugin);  // the App never answers
    delegate.requestQuit();
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.appCalls.size() == 1; }));
    // A day later, with everything sent delivered, still no exit.
    clock->advance(std::chrono::hours(24));
    ASSERT_TRUE(ov::test::waitDelivered(f.messenger));
    EXPECT_FALSE(f.exitStatus.has_value());
    // A second request while the first is unanswered is sent again, not merged: the calls go from
    // 1 to 2.
    delegate.requestQuit();
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.appCalls.size() == 2; }));
    EXPECT_EQ(f.appMethods(), (QStringList{"applicationShouldTerminate", "applicationShouldTerminate"}));
    EXPECT_FALSE(f.exitStatus.has_value());
}

TEST(AppDelegateQuit, AnyReplyExitsWithStatusZero) {
    struct Case {
        const char *name;
        std::function<void(const ov::engine::MethodResult &)> answer;
    };
    const Case cases[] = {
        {"value", [](const auto &r) { r.success(true); }},
        {"error", [](const auto &r) { r.error(QStringLiteral("x"), QStringLiteral("failed")); }},
        {"not implemented", [](const auto &r) { r.notImplemented(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps an earlier exit status from ending the wait below.
        HostFixture f;
        f.appAnswer = [&](const auto &, const auto &r) { c.answer(r); };
        AppDelegate delegate(&f.plugin);
        EXPECT_FALSE(delegate.applicationShouldTerminate());
        ASSERT_TRUE(ov::test::waitUntil([&] { return f.exitStatus.has_value(); }));
        EXPECT_EQ(*f.exitStatus, 0);
    }
}

TEST(AppDelegateReopen, OnlyAHiddenWindowAsksTheApp) {
    HostFixture f;
    AppDelegate delegate(&f.plugin);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    // Without this wait the empty list would prove nothing, since a call could still be on its
    // way.
    ASSERT_TRUE(ov::test::waitDelivered(f.messenger));
    EXPECT_TRUE(f.appCalls.isEmpty());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    ASSERT_TRUE(ov::test::waitUntil([&] { return f.appCalls.size() == 1; }));
    EXPECT_EQ(f.appMethods(), QStringList{"applicationShouldHandleReopen"});
}

TEST(AppDelegateReopen, NoChannelStillAnswersYes) {
    HostFixture f(/*registered=*/false);
    AppDelegate delegate(&f.plugin);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
}
