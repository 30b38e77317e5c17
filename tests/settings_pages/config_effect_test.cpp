#include <QAbstractButton>
#include <QJsonArray>
#include <QSignalSpy>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_page.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_page.h"
#include "tests/config_build/build_fixture.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Pages whose changes reach the next configuration built by the real build (host runner, our
// script and templates) for the stand-in's demo user.
class ConfigEffectTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build = std::make_unique<BuildFixture>();
        saved = OVSingBox::shared().settings();
        OVSingBox::shared().settings() = EngineSettings();
        OVUser::shared().setConfigGenerator(build->builder);
    }
    void TearDown() override {
        spin(30);
        OVUser::shared().setConfigGenerator(nullptr);
        OVSingBox::shared().settings() = saved;
        build.reset();
        UiFixture::TearDown();
    }
    template <typename Page>
    Page *show(Page *page) {
        page->setParent(root);
        page->setGeometry(root->rect());
        page->show();
        spin(40);
        return page;
    }
    void tapWidget(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, w->mapTo(root, w->rect().center()));
        spin(20);
    }
    // Waits for the builds started so far to end.
    bool buildsSettled(QSignalSpy &finished, int atLeast) {
        return waitUntil([&] { return finished.size() >= atLeast; }, 60000) && (spin(300), true);
    }
    QJsonObject dnsServer(const QString &tag) const {
        for (const QJsonValue &server : build->config().value("dns").toObject().value("servers").toArray())
            if (server.toObject().value("tag") == tag) return server.toObject();
        return {};
    }

    std::unique_ptr<BuildFixture> build;
    EngineSettings saved;
};

}  // namespace

TEST_F(ConfigEffectTest, ARemoteTlsServerBecomesTheGoogleServerOfTheNextBuild) {
    QSignalSpy finished(build->builder.get(), &SingboxConfigBuilder::buildFinished);
    show(new SetRemoteDNSPage);
    ASSERT_TRUE(waitUntil([this] {
        QWidget *last = root->findChild<QWidget *>("dnsRow_2");
        return last && last->isVisible();
    }));
    spin(20);  // laid out
    tapWidget(root->findChild<QWidget *>("dnsRow_1"));  // tls://1.1.1.1
    ASSERT_EQ(OVSingBox::shared().settings().dnsSetting.selectRemoteDns, QStringLiteral("tls://1.1.1.1"));
    ASSERT_TRUE(buildsSettled(finished, 1));
    const QJsonObject google = dnsServer("google");
    EXPECT_EQ(google.value("type").toString(), "tls");
    EXPECT_EQ(google.value("server").toString(), "1.1.1.1");
    EXPECT_EQ(build->coreVerdict(build->config()), "");
}

TEST_F(ConfigEffectTest, Ipv6OnThenOffAtOnceLeavesTheOffConfiguration) {
    QSignalSpy finished(build->builder.get(), &SingboxConfigBuilder::buildFinished);
    show(new AdvancedSettingPage);
    ASSERT_TRUE(waitUntil([this] {
        QWidget *row = root->findChild<QWidget *>("ipv6Row");
        return row && row->isVisible();
    }));
    spin(20);
    tapWidget(root->findChild<QWidget *>("ipv6Row")->findChild<AppSettingItemSwitch *>());
    ASSERT_TRUE(waitUntil([this] { return root->findChild<QWidget *>("alertRight") != nullptr; }));
    spin(20);  // laid out
    tapWidget(root->findChild<QWidget *>("alertRight"));
    spin(30);
    tapWidget(root->findChild<QWidget *>("ipv6Row")->findChild<AppSettingItemSwitch *>());
    ASSERT_FALSE(OVSingBox::shared().settings().ipv6Enable);
    ASSERT_TRUE(buildsSettled(finished, 1));
    ASSERT_TRUE(waitUntil([&] {
        return build->config().value("dns").toObject().value("strategy").toString() == "ipv4_only";
    }, 20000));
    spin(300);  // no later build brings IPv6 back
    EXPECT_EQ(build->config().value("dns").toObject().value("strategy").toString(), "ipv4_only");
}
