// Renders every settings page offscreen, in the light and dark themes and in simplified Chinese,
// into PNGs under <build>/gallery/settings for review.
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "orvane/generated/s.h"
#include "orvane/widgets/common_alert_widget.h"
#include "tests/settings_pages/settings_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The numeric values index the suffix table in save(), so Light, Dark and Chinese must stay in the
// order "light", "dark", "zh".
enum class Look { Light, Dark, Chinese };

// The main window's tab rail, so pages show at their real width.
class RailStub : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_7());
    }
};

class SettingsGallery : public SettingsFixture, public ::testing::WithParamInterface<Look> {
protected:
    static constexpr int kRail = 70;

    // The base SetUp runs first because root and host are used right after it. Chinese has no
    // theme of its own: it takes the light branch, then swaps the stored language and the loaded
    // strings.
    void SetUp() override {
        SettingsFixture::SetUp();
        OVThemeManager::shared().changeTheme(GetParam() == Look::Dark ? ThemeMode::dark : ThemeMode::light);
        if (GetParam() == Look::Chinese) {
            QCoro::waitFor(prefs::language.set("zh-CN"));
            S::load(Locale{"zh", std::nullopt, "CN"});
        }
        // The fixture and the stub get the same width, so the painted rail and the space left for
        // it agree.
        railWidth = kRail;
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, kRail, root->height());
        rail->show();
        // Both answers are in place before a test opens its first page.
        host->answers.insert("showBootOption", true);
        host->answers.insert("getLaunchAtStartupStatus", true);
    }
    // Language preference, strings and theme are shared by the whole process, so they are put back
    // after the pages are torn down; otherwise the next test would start in this look.
    void TearDown() override {
        SettingsFixture::TearDown();
        QCoro::waitFor(prefs::language.reset());
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
    }

    // Pictures `route` once its controller's first report is shown; a page without a controller
    // (`reports` false) is complete when it shows.
    void shoot(const QString &route, const QString &name, bool reports = true) {
        openFresh(route);
        // A failed assertion returns from this helper only: the picture is skipped, and the test
        // goes on with its next route.
        if (reports) ASSERT_TRUE(waitForPageUpdates());
        save(name);
    }
    // Looks the widget up again on each poll, since it may not exist yet when the wait begins.
    void shown(const QString &name) {
        ASSERT_TRUE(waitUntil([&] {
            QWidget *w = find(name);
            return w && w->isVisible();
        })) << name.toStdString();
    }
    void save(const QString &name) {
        // Delivers pending layout requests now, so the grab sees the final geometry and not a half
        // laid out page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/settings");
        QDir().mkpath(dir);
        const char *look[] = {"light", "dark", "zh"};
        // For example, the name "dns" in the Dark look (index 1) gives dns_dark.png.
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }
};

}  // namespace

TEST_P(SettingsGallery, SettingAndVpnSettings) {
    OVSingBox::shared().settings().backCNModeEnable = true;
    shoot(Routes::vpnSetting, "setting");
    // A scroll bar clamps its value to its maximum, so 10000 simply means the end of the page.
    root->findChild<QScrollArea *>()->verticalScrollBar()->setValue(10000);
    save("setting_end");
    shoot(Routes::advancedsetting, "vpn_settings");
    shoot(Routes::detourSetting, "detour");
    shoot(Routes::routerules, "routing_rules", false);
    shoot(Routes::vpnsettinghelp, "help", false);
}

TEST_P(SettingsGallery, ChoicesAndSmallPages) {
    shoot(Routes::setLanguage, "language");
    shoot(Routes::setTheme, "theme");
    shoot(Routes::windowsProxyMode, "proxy_mode");
    shoot(Routes::debugPage, "debug");
    host->answers.insert("readTunnelLog", QStringLiteral("12:00:01 tun up\n12:00:02 dns ready"));
    shoot(Routes::tunnelLog, "tunnel_log");
}

TEST_P(SettingsGallery, DnsPages) {
    DNSSettingModel &model = OVSingBox::shared().settings().dnsSetting;
    // One custom server follows the built-in ones in each list, so the pictures show both kinds.
    model.localDns = DNSSettingModel::builtInLocalDns() + QList<DnsItem>{{"9.9.9.9", "custom"}};
    model.remoteDns = DNSSettingModel::builtInRemoteDns() + QList<DnsItem>{{"https://dns.quad9.net/dns-query", "custom"}};
    model.selectLocalDns = "local";
    shoot(Routes::dnssetting, "dns");
    shoot(Routes::localdnssetting, "dns_local");
    tapNamed("dnsEditAction");
    shown("dnsDelete");
    save("dns_local_edit");
    shoot(Routes::remotednssetting, "dns_remote");
    tapNamed("dnsEditAction");
    shown("dnsDelete");
    save("dns_remote_edit");
    // The remote page is still open in edit mode here; the dialog is pictured on top of it.
    tapNamed("addDnsButton");
    shown("textEditField");
    find<QLineEdit>("textEditField")->setText("tls://1.0.0.1");
    save("dns_add_dialog");
}

// The add dialog with its hint, in the longest languages.
TEST_P(SettingsGallery, DnsAddDialogInTheLongestLanguages) {
    // Each round loads its own strings over those of the look, so a Chinese run would only repeat
    // the light pictures.
    if (GetParam() == Look::Chinese) GTEST_SKIP() << "light and dark only";
    for (const char *tag : {"ru", "de", "fr"}) {
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        shoot(Routes::remotednssetting, QStringLiteral("dns_remote_") + tag);
        tapNamed("addDnsButton");
        shown("textEditField");
        save(QStringLiteral("dns_add_dialog_") + tag);
        // The next round needs a screen without a dialog. Deletion is deferred, so each poll
        // delivers the pending deletes until alert() finds nothing.
        CommonAlertWidget::dissmiss();
        ASSERT_TRUE(waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alert() == nullptr;
        }));
    }
}

// Every TEST_P above runs once per look, which keeps the file names of the three runs apart.
INSTANTIATE_TEST_SUITE_P(Looks, SettingsGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese));
