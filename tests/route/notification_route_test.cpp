#include <QClipboard>
#include <QGuiApplication>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/ov_notification_route.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/utils/url_opener.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

using namespace ov;

namespace {

// The main window's tabs as the routing drives them.
struct FakeTabs : ShellTabs {
    QStringList calls;
    void toDesktopHomePage() override { calls << "tab0"; }
    void toDesktopNodesPage() override { calls << "tab1"; }
    void toDesktopProfilePage() override { calls << "tab2"; }
    void toDesktopNoticePage() override { calls << "tab3"; }
    void toNamed(const QString &route) override { calls << "push:" + route; }
    int selectedIndex() const override { return 0; }
};

// The link is recorded before the answer is given, so a refused link shows up in `opened` as well.
struct RecordedLinks : UrlOpener {
    QStringList opened;
    bool canOpen = true;
    bool openUrl(const QUrl &url) override {
        opened << url.toString(QUrl::FullyEncoded);
        return canOpen;
    }
};

struct FakeDevice : DeviceInfoSource {
    QString modelName() const override { return "Model"; }
    QString systemVersion() const override { return "12"; }
    QByteArray machineId() const override { return "0123456789abcdef0123456789abcdef"; }
};

class NotificationRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locator hands out the address of a fixture member, so TearDown has to clear it
        // before the fixture is destroyed.
        ShellTabs::setLocator([this] { return &tabs; });
        // Ownership of the recorder passes to the shared opener here; `links` stays as a plain
        // pointer for reading what was recorded, and the opener it displaced is kept for TearDown.
        previousOpener = UrlOpener::replaceShared(std::unique_ptr<UrlOpener>(links));
        OVCommonUtils::shared().setDeviceInfoSource(std::make_unique<FakeDevice>());
        // The service's own hosts are those of both lists.
        previousApi = OVReqUtils::apiList();
        previousWeb = OVReqUtils::webList();
        OVReqUtils::setApiList({"https://api.svc.test:40443/", "http://plain.svc.test/"});
        OVReqUtils::setWebList({"https://www.svc.test/"});
        QCoro::waitFor(OVLanguageUtils::shared().init());
        QCoro::waitFor(prefs::language.set("zh-Hant-HK"));
        OVUser::shared().setToken(QString("session-token-1"));
    }
    void TearDown() override {
        ShellTabs::setLocator({});
        // From here on `links` must not be read, because the shared opener no longer holds the
        // recorder.
        UrlOpener::replaceShared(std::move(previousOpener));
        OVCommonUtils::shared().setDeviceInfoSource(std::make_unique<LinuxDeviceInfo>());
        OVReqUtils::setApiList(previousApi);
        OVReqUtils::setWebList(previousWeb);
        OVUser::shared().setToken(std::nullopt);
        QCoro::waitFor(prefs::language.reset());
    }
    // Routes `target` and waits for a link when one is expected.
    std::optional<QString> route(const QString &target) {
        // The opener may be called only after toPage has returned, so the count is taken first and
        // the wait ends once it has grown, for example from 0 to 1. If no link arrives within 2000
        // ms the result is still returned, and the caller's checks on `opened` have to notice.
        const qsizetype before = links->opened.size();
        auto result = OVNotificationRoute::toPage(target);
        if (target.startsWith("http")) test::waitUntil([&] { return links->opened.size() > before; }, 2000);
        return result;
    }

    FakeTabs tabs;
    RecordedLinks *links = new RecordedLinks;
    std::unique_ptr<UrlOpener> previousOpener;
    QStringList previousApi, previousWeb;
};

}  // namespace

TEST_F(NotificationRouteTest, PlacesAreMatchedExactly) {
    const std::pair<QString, QString> places[] = {
        {"/home", "tab0"}, {"/nodes", "tab1"}, {"/profile", "tab2"}, {"/notice", "tab3"}};
    for (const auto &[target, call] : places) {
        tabs.calls.clear();
        // An empty result means the target was accepted; a refused one gives back the message text
        // instead.
        EXPECT_EQ(route(target), std::nullopt) << target.toStdString();
        EXPECT_EQ(tabs.calls, QStringList{call});
    }
    tabs.calls.clear();
    // Near misses: another case, a trailing slash, no text, no leading slash. "/share" is refused
    // too, although "/invitefriend" pushes that same route itself. The upper-case scheme is not
    // taken for a link, and route() does not wait for one.
    for (const char *target : {"/Home", "/home/", "", "home", "/share", "HTTPS://www.svc.test/x"}) {
        EXPECT_EQ(route(target), QString("Page not found")) << target;
    }
    EXPECT_TRUE(tabs.calls.isEmpty());
    EXPECT_TRUE(links->opened.isEmpty());
}

TEST_F(NotificationRouteTest, InviteFriendShowsMineThenTheReferralPageInIt) {
    // With the fake clock in place the delayed push comes only when the test advances the time.
    test::ScopedShared<Clock, test::FakeClock> clock;
    EXPECT_EQ(route("/invitefriend"), std::nullopt);
    EXPECT_EQ(tabs.calls, QStringList{"tab2"});
    // Pins the delay from both sides: at 99 ms only the tab has changed, and 1 ms more brings the
    // push.
    clock->advance(std::chrono::milliseconds(99));
    EXPECT_EQ(tabs.calls, QStringList{"tab2"});
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(tabs.calls.size(), 2);
    EXPECT_EQ(tabs.calls.last(), "push:/share");
}

TEST_F(NotificationRouteTest, WithoutTheMainWindowPlacesDoNothing) {
    test::ScopedShared<Clock, test::FakeClock> clock;
    // Undoes the locator from SetUp, so there are no tabs to be found.
    ShellTabs::setLocator({});
    EXPECT_EQ(route("/home"), std::nullopt);
    EXPECT_EQ(route("/invitefriend"), std::nullopt);
    clock->advance(OVNotificationRoute::kInviteDelay);  // past the delayed step: nothing is called
    EXPECT_TRUE(tabs.calls.isEmpty());
}

TEST_F(NotificationRouteTest, ServiceLinksGainTheSessionAndClientParameters) {
    // The token travels encrypted. The expected text comes from the same function, which therefore
    // has to give the same output for the same input.
    const QString tk = OVCommonUtils::oveEncryptStr("session-token-1");
    const QString tail = "?tk=" + tk + "&platform=2&lang=zh-Hant-HK&app_instance_id=";
    const std::pair<QString, QString> cases[] = {
        {"https://www.svc.test/activity", "https://www.svc.test/activity" + tail},
        // A query already there gets a second "?".
        {"https://www.svc.test/p?a=1", "https://www.svc.test/p?a=1" + tail},
        {"https://api.svc.test:40443/help", "https://api.svc.test:40443/help" + tail},
        {"https://WWW.svc.test/x", "https://www.svc.test/x" + tail},
        // A web host counts as much as an API host.
        {"https://www.svc.test/", "https://www.svc.test/" + tail},
        // Not https, or not the service's own host: opened as they are.
        {"http://www.svc.test/p", "http://www.svc.test/p"},
        {"http://plain.svc.test/p", "http://plain.svc.test/p"},
        {"https://www.svc.test.evil.example/p", "https://www.svc.test.evil.example/p"},
        {"https://elsewhere.example/p?a=1", "https://elsewhere.example/p?a=1"},
    };
    for (const auto &[target, expected] : cases) {
        EXPECT_EQ(route(target), std::nullopt);
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(links->opened.isEmpty());
        // The recorded text is QUrl's own form, which has the host in lower case; that is why the
        // "WWW" target is expected back as "www".
        EXPECT_EQ(links->opened.last(), expected) << target.toStdString();
    }
    EXPECT_TRUE(links->opened.first().endsWith("&app_instance_id="));
}

TEST_F(NotificationRouteTest, WithoutASessionTheLinkHasNoToken) {
    OVUser::shared().setToken(std::nullopt);
    route("https://www.svc.test/activity");
    ASSERT_EQ(links->opened.size(), 1);
    // The tk parameter is left out altogether rather than sent empty, so platform moves up behind
    // the "?".
    EXPECT_EQ(links->opened.first(), "https://www.svc.test/activity?platform=2&lang=zh-Hant-HK&app_instance_id=");
}

// Without a browser the link goes to the clipboard, never with the session in it.
TEST_F(NotificationRouteTest, ALinkTheDesktopCannotOpenIsCopiedWithoutTheSession) {
    links->canOpen = false;
    const std::pair<QString, QString> cases[] = {
        {"https://www.svc.test/a", "https://www.svc.test/a?platform=2&lang=zh-Hant-HK&app_instance_id="},
        {"https://elsewhere.example/p?a=1", "https://elsewhere.example/p?a=1"},
    };
    for (const auto &[target, copied] : cases) {
        // Emptied for each case, so that text left from the case before cannot pass for a fresh
        // copy.
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(route(target), std::nullopt);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    }
    ASSERT_EQ(links->opened.size(), 2);
    EXPECT_TRUE(links->opened.first().contains("tk=")) << "the browser would have had the session";
}

TEST(NotificationLink, BuiltWithoutEncoding) {
    // The token's "+", "/" and "=" stand as they are, and the "?" is added even though the address
    // already has one.
    EXPECT_EQ(OVNotificationRoute::webLink("https://x/p?a=1", QString("ab+/c=="), "2", "en"),
              "https://x/p?a=1?tk=ab+/c==&platform=2&lang=en&app_instance_id=");
    // A missing token drops its parameter, while an empty platform keeps its key with nothing
    // behind it.
    EXPECT_EQ(OVNotificationRoute::webLink("https://x/p", std::nullopt, "", "fr"),
              "https://x/p?platform=&lang=fr&app_instance_id=");
    // What the browser is handed keeps every character of the token.
    const QString link = "https://x/p?a=1?tk=ab+/c==&platform=2&lang=zh-Hant-HK&app_instance_id=";
    EXPECT_EQ(QUrl(link, QUrl::TolerantMode).toString(QUrl::FullyEncoded), link);
}
