// Renders the rule-list pages offscreen, light, dark and in simplified Chinese, into PNGs under
// <build>/gallery/rule_lists for review.
#include <QBuffer>
#include <QDir>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_pages.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/installed_package_source.h"
#include "orvane/pages/account_setting/subpage/desktop_processes/desktop_processes_page.h"
#include "orvane/pages/account_setting/subpage/domain_list/domain_list_pages.h"
#include "orvane/pages/account_setting/subpage/ip_list/ip_list_pages.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "tests/rule_lists/rule_lists_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Draws the rule-list pages in three looks and saves a picture of each state; the tests check that
// pages settle and files are written, not what the pictures show. SetUp() applies the look before
// a page is built, showPage() places the page beside the rail, and save() waits for pending work
// and grabs the whole window, dialogs included. Stored lists and host answers are prepared before
// the page that shows them. Pages are deleted between steps because widgets are found by name
// under one root.
enum class Look { Light, Dark, Chinese };

// Serves fixed records in place of the device's own list; the test fills them before handing the
// object over.
struct GalleryPackages : InstalledPackageSource {
    QList<InstalledAppRecord> records;
    QCoro::Task<QList<InstalledAppRecord>> getInstalledApps() override { co_return QList<InstalledAppRecord>(records); }
};

// A flat coloured square as a package icon.
QByteArray iconPng(QColor colour) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded square need
    // clearing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 96, 96), 22, 22);
    painter.setBrush(Qt::white);
    // 28 + 40 + 28 makes 96, which centres the circle.
    painter.drawEllipse(QRectF(28, 28, 40, 40));
    // Painting must be over before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The main window's tab rail, so pages show at their real width.
class RailStub : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        // The temporary painter ends with the statement, and the colour is read at each paint, so
        // the rail follows the theme.
        QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_7());
    }
};

class RuleListsGallery : public RuleListsFixture, public ::testing::WithParamInterface<Look> {
protected:
    static constexpr int kRail = 70;

    void SetUp() override {
        RuleListsFixture::SetUp();
        OVThemeManager::shared().changeTheme(GetParam() == Look::Dark ? ThemeMode::dark : ThemeMode::light);
        // The Chinese look keeps the light theme and changes only the language.
        if (GetParam() == Look::Chinese) S::load(Locale{"zh", std::nullopt, "CN"});
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, kRail, root->height());
        rail->show();
    }
    void TearDown() override {
        // Closes a dialog a test may have left open while the fixture's window is still there.
        CommonAlertWidget::dissmiss();
        // Language and theme are shared by the whole process, so both are put back for the tests
        // that follow.
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        RuleListsFixture::TearDown();
    }

    template <typename Page>
    Page *showPage(Page *page) {
        page->setParent(root);
        // Like open() in the base, but the page starts 70 pixels in and is narrower by the same
        // amount.
        page->setGeometry(kRail, 0, root->width() - kRail, root->height());
        page->show();
        EXPECT_TRUE(settled());
        return page;
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on with its next step.
    void save(const QString &name) {
        ASSERT_TRUE(settled());
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/rule_lists");
        QDir().mkpath(dir);
        // Indexed by the enum's value, so the order must match Look. For example,
        // "ip_direct_empty" in the dark look becomes ip_direct_empty_dark.png.
        const char *look[] = {"light", "dark", "zh"};
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }

    // Saves the empty, filled and batch states of one page. `entries` needs at least three items,
    // since rows 0 and 2 are tapped.
    template <typename Page>
    void listPage(const QString &name, const QString &key, const QStringList &entries) {
        QCoro::waitFor(SpUtil::putStringList(key, {}));
        auto *page = showPage(new Page);
        save(name + "_empty");
        // A fresh page is built after the list is stored, and the old one must be gone or find()
        // could return its widgets.
        delete page;
        QCoro::waitFor(SpUtil::putStringList(key, entries));
        page = showPage(new Page);
        save(name + "_filled");
        tap(find<QWidget>("ruleBatchAction"));
        tapRow(0);
        // Leaves row 1 unticked between two ticked rows.
        tapRow(2);
        save(name + "_batch");
        delete page;
    }
};

TEST_P(RuleListsGallery, DomainLists) {
    QCoro::waitFor(SpUtil::putBool("keyIsEditProxyDomainList", true));
    const QStringList domains{"example.com", "docs.example.org", "news.sample.net", "very-long-subdomain.of.a-company.example.co.uk",
                              "mail.example.com", "cdn.sample.io", "static.example.net"};
    listPage<AddDomainNamePage>("domain_direct", "keyDomainList", domains);
    listPage<ForcedProxyDomainPage>("domain_proxy", "keyProxyDomainList", domains.mid(0, 3));
}

TEST_P(RuleListsGallery, IpLists) {
    const QStringList ips{"203.0.113.7/32", "198.51.100.0/24", "8.8.8.8/32", "1.1.1.1/32", "100.64.0.0/24"};
    listPage<IpDirectPage>("ip_direct", "keyIpDirectList", ips);
    // Takes the second to fourth entries, just the three the batch picture needs.
    listPage<IpForcedProxyPage>("ip_proxy", "keyIpProxyList", ips.mid(1, 3));
}

TEST_P(RuleListsGallery, ApplicationLists) {
    // Installed before the page is built, so a request for the application list gets this fixed
    // answer.
    useRecordingHost([](const engine::MethodResult &result) {
        result.success(QVariantMap{{"appList", QVariantList{"firefox", "telegram-desktop", "Discord", "code", "thunderbird",
                                                            "spotify", "steam", "vlc", "gimp"}}});
    });
    // Both names also occur in the host's answer above.
    QCoro::waitFor(SpUtil::putStringList("disallowedDesktopProcessesKey", {"steam", "Discord"}));
    auto *page = showPage(new DesktopDisallowedProcessesPage);
    save("apps_direct");
    tap(find<QWidget>("processAddAction"));
    // The text is typed but not confirmed, so the picture shows a filled dialog and the name is
    // not added.
    QTest::keyClicks(find<QLineEdit>("textEditField"), "my-tool");
    save("apps_add_dialog");
    CommonAlertWidget::dissmiss();
    delete page;
    showPage(new DesktopForcedProxyProcessesPage);
    save("apps_proxy");
}

// The add dialog with its hint, in the longest languages.
TEST_P(RuleListsGallery, AppAddDialogInTheLongestLanguages) {
    // This test loads its own languages, so the Chinese look would only repeat the light pictures.
    if (GetParam() == Look::Chinese) GTEST_SKIP() << "light and dark only";
    useRecordingHost([](const engine::MethodResult &result) { result.success(QVariantMap{{"appList", QVariantList{}}}); });
    for (const char *tag : {"ru", "de", "fr"}) {
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(tag)));
        auto *page = showPage(new DesktopDisallowedProcessesPage);
        tap(find<QWidget>("processAddAction"));
        save(QStringLiteral("apps_add_dialog_") + tag);
        CommonAlertWidget::dissmiss();
        // Lets the closing dialog finish before its page is deleted.
        ASSERT_TRUE(settled());
        delete page;
    }
}

TEST_P(RuleListsGallery, InstalledPackages) {
    auto owned = std::make_unique<GalleryPackages>();
    const QList<QPair<QString, QString>> apps{{"Maps", "com.example.maps"}, {"Notes", "org.sample.notes"},
                                              {"Camera", "com.example.camera"}, {"Music", "com.example.music"},
                                              {"Weather", "net.sample.weather"}, {"Reader", "org.sample.reader"}};
    const QList<QColor> colours{QColor("#4C8DF6"), QColor("#F6B94C"), QColor("#6C6C78"), QColor("#F65C7A"),
                                QColor("#38C1D0"), QColor("#8B6CF6")};
    for (int i = 0; i < apps.size(); ++i) {
        InstalledAppRecord record;
        record.name = apps[i].first;
        record.packageName = apps[i].second;
        // The third record, Camera, keeps no icon, so the list also shows a row without one.
        if (i != 2) record.icon = iconPng(colours[i]);
        record.isLaunchableApp = true;
        owned->records << record;
    }
    // Ownership moves to the shared slot, so the records are complete by now. The previous source
    // is kept and put back at the end.
    auto previous = InstalledPackageSource::replaceShared(std::move(owned));
    // One of the stored packages is not among the records.
    QCoro::waitFor(SpUtil::putStringList("disableAndroidAppKey", {"com.tencent.mm", "com.example.music"}));
    auto *list = showPage(new AndroidInstalledPackagePage);
    // Six records give rows 0 to 5, so the last row and the end of the loading sign mark a
    // complete list.
    waitUntil([this] { return find<QWidget>("installedPackageRow_5") != nullptr && host->loading() == nullptr; });
    save("packages_list");
    auto *search = showPage(new AndroidInstalledPackagePageSearch);
    // Typed in capitals while the package names are in lower case.
    QTest::keyClicks(find<QLineEdit>("packageSearchField"), "EXAMPLE");
    save("packages_search");
    // Both pages go before the source is swapped back, so neither outlives the records it was
    // built on.
    delete search;
    delete list;
    InstalledPackageSource::replaceShared(std::move(previous));
}

// The generated test names end in the index: /0 is light, /1 dark and /2 Chinese.
INSTANTIATE_TEST_SUITE_P(Looks, RuleListsGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese));

}  // namespace
