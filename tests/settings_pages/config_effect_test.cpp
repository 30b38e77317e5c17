/*
 * Clicks through the DNS and advanced settings pages and checks the configuration that the real
 * build then produces. A click changes the shared engine settings and leads to a build request on
 * the generator held by OVUser, where the fixture has placed CountedBuilds. That wrapper hands the
 * request to the builder and counts its start and end. Builds go on after the click returns, so
 * the tests wait on these counts before reading the configuration.
 */
#include <QAbstractButton>
#include <QJsonArray>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_page.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_page.h"
#include "tests/config_build/build_fixture.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The builder behind a count of the builds asked for and ended.
struct CountedBuilds : SingboxConfigGenerator {
    std::shared_ptr<SingboxConfigBuilder> builder;
    int asked = 0;
    int ended = 0;
    explicit CountedBuilds(std::shared_ptr<SingboxConfigBuilder> b) : builder(std::move(b)) {}
    QCoro::Task<bool> generateSingboxConfig() override {
        // Raised before the build is awaited, while the other count follows it, so the two are
        // equal only when no build is running. An exception from the builder would leave them
        // apart, and the waits would run to their limit.
        ++asked;
        const bool built = co_await builder->generateSingboxConfig();
        ++ended;
        co_return built;
    }
};

// Pages whose changes reach the next configuration built by the real build (host runner, our
// script and templates) for the stand-in's demo user.
class ConfigEffectTest : public UiFixture {
protected:
    void SetUp() override {
        // The base goes first because the pages need its root widget; it is torn down last for the
        // same reason.
        UiFixture::SetUp();
        build = std::make_unique<BuildFixture>();
        // A copy, taken before the next line overwrites the shared settings with defaults, so that
        // TearDown can put them back.
        saved = OVSingBox::shared().settings();
        OVSingBox::shared().settings() = EngineSettings();
        builds = std::make_shared<CountedBuilds>(build->builder);
        OVUser::shared().setConfigGenerator(builds);
    }
    void TearDown() override {
        // A build still running uses the build fixture and the shared settings, so it has to end
        // before either is taken away below.
        EXPECT_TRUE(waitUntil([this] { return builds->ended == builds->asked; }, 60000));
        OVUser::shared().setConfigGenerator(nullptr);
        OVSingBox::shared().settings() = saved;
        build.reset();
        UiFixture::TearDown();
    }
    template <typename Page>
    Page *show(Page *page) {
        // The parent comes first: it makes the page part of the root window, where clicks are
        // sent, and gives root ownership. Setting a parent also hides a widget, so show() has to
        // follow.
        page->setParent(root);
        page->setGeometry(root->rect());
        page->show();
        return page;
    }
    // Clicks `w` where the layouts now pending put it.
    void tapWidget(QWidget *w) {
        // Ends this helper alone; the calling test carries on after the failure.
        ASSERT_NE(w, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Sent to the window at the widget's centre, so anything lying on top receives the click,
        // as with a real mouse.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, w->mapTo(root, w->rect().center()));
    }
    // Waits until `atLeast` builds were asked for and every build asked for has ended.
    bool buildsSettled(int atLeast) {
        // The minimum matters because both counts start at 0: without it the wait would succeed
        // before the click's build had even been asked for.
        return waitUntil([&] { return builds->asked >= atLeast && builds->ended == builds->asked; }, 60000);
    }
    QJsonObject dnsServer(const QString &tag) const {
        for (const QJsonValue &server : build->config().value("dns").toObject().value("servers").toArray())
            if (server.toObject().value("tag") == tag) return server.toObject();
        // With no such tag the result is an empty object, so the caller's comparisons fail on
        // empty strings.
        return {};
    }

    std::unique_ptr<BuildFixture> build;
    std::shared_ptr<CountedBuilds> builds;
    EngineSettings saved;
};

}  // namespace

TEST_F(ConfigEffectTest, ARemoteTlsServerBecomesTheGoogleServerOfTheNextBuild) {
    show(new SetRemoteDNSPage);
    ASSERT_TRUE(waitUntil([this] {
        QWidget *last = root->findChild<QWidget *>("dnsRow_2");
        return last && last->isVisible();
    }));
    tapWidget(root->findChild<QWidget *>("dnsRow_1"));  // tls://1.1.1.1
    ASSERT_EQ(OVSingBox::shared().settings().dnsSetting.selectRemoteDns, QStringLiteral("tls://1.1.1.1"));
    ASSERT_TRUE(buildsSettled(1));
    const QJsonObject google = dnsServer("google");
    EXPECT_EQ(google.value("type").toString(), "tls");
    EXPECT_EQ(google.value("server").toString(), "1.1.1.1");
    EXPECT_EQ(build->coreVerdict(build->config()), "");
}

TEST_F(ConfigEffectTest, Ipv6OnThenOffAtOnceLeavesTheOffConfiguration) {
    show(new AdvancedSettingPage);
    ASSERT_TRUE(waitUntil([this] {
        QWidget *row = root->findChild<QWidget *>("ipv6Row");
        return row && row->isVisible();
    }));
    // Switching on merely opens a confirmation; the setting changes once its right button is
    // clicked.
    tapWidget(root->findChild<QWidget *>("ipv6Row")->findChild<AppSettingItemSwitch *>());
    ASSERT_TRUE(waitUntil([this] {
        auto *confirm = root->findChild<QWidget *>("alertRight");
        return confirm && confirm->isVisible();
    }));
    tapWidget(root->findChild<QWidget *>("alertRight"));
    ASSERT_TRUE(waitUntil([this] {
        // Carries out pending deleteLater() calls, so that the closed alert is really gone and
        // cannot catch the next click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return OVSingBox::shared().settings().ipv6Enable && root->findChild<QWidget *>("alertRight") == nullptr;
    }));
    // Switching off needs no confirmation, so the setting is already false when the click returns.
    tapWidget(root->findChild<QWidget *>("ipv6Row")->findChild<AppSettingItemSwitch *>());
    ASSERT_FALSE(OVSingBox::shared().settings().ipv6Enable);
    // Both changes asked for a build; once every build asked for has ended, none is left to bring
    // IPv6 back.
    ASSERT_TRUE(buildsSettled(2));
    EXPECT_EQ(build->config().value("dns").toObject().value("strategy").toString(), "ipv4_only");
}
