// Renders the shell's screens offscreen (light and dark, English and simplified Chinese) into
// PNGs under <build>/gallery for review.
#include <QAbstractAnimation>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

#include "orvane/desktop/desktop_tray.h"
#include "orvane/desktop/win_main_tabbar_view_page.h"
#include "orvane/desktop/win_tab_item.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/route/page_registry.h"
#include "tests/shell/shell_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// One combination of theme and language tag. The pointer refers to a string literal in the list at
// the end, so it stays valid for the whole run.
struct Look {
    bool dark;
    const char *language;
};

// The fixture supplies the window and the doubles, WithParamInterface supplies GetParam();
// together they make the class usable with TEST_P.
class ShellGallery : public ShellFixture, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        // The base set-up forces light and English, so the look is applied after it, and before a
        // test builds its widgets.
        ShellFixture::SetUp();
        OVThemeManager::shared().changeTheme(GetParam().dark ? ThemeMode::dark : ThemeMode::light);
        S::load(OVLanguageUtils::transTagToLocale(QString::fromLatin1(GetParam().language)));
    }
    void TearDown() override {
        // The window is gone before theme and strings go back to the defaults, so no widget has to
        // follow the change.
        ShellFixture::TearDown();
        OVThemeManager::shared().changeTheme(ThemeMode::light);
        S::load(OVLanguageUtils::transTagToLocale(QStringLiteral("en")));
    }

    QString file(const QString &name) const {
        // Does nothing when the folder exists, so every call may ask for it.
        QDir().mkpath(OV_GALLERY_DIR);
        // "splash" in dark zh-CN becomes shell_splash_dark_zh-CN.png, so looks don't overwrite
        // each other. arg() with three strings fills them in one pass, so a "%1" inside a name
        // would stay as it is.
        return QStringLiteral(OV_GALLERY_DIR "/shell_%1_%2_%3.png")
            .arg(name, GetParam().dark ? "dark" : "light", QString::fromLatin1(GetParam().language));
    }
    // Pictures `what` (the window when none) once its slides and fades have ended.
    void save(const QString &name, QWidget *what = nullptr) {
        QWidget *target = what ? what : window;
        // ASSERT_ macros return from the current function, which must therefore be void; a failure
        // ends save(), not the test that called it.
        ASSERT_TRUE(waitUntil([target] {
            // An endless animation has a loop count of -1 and would hold the wait until it times
            // out, so it is passed over. Only running animations with a finite count keep it
            // going.
            for (auto *animation : target->findChildren<QAbstractAnimation *>())
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0) return false;
            return true;
        }));
        // grab() renders a widget without it being on screen, which is how a menu that was never
        // opened can be pictured.
        ASSERT_TRUE(target->grab().save(file(name))) << file(name).toStdString();
    }
};

}  // namespace

TEST_P(ShellGallery, Splash) {
    // Must precede showWindow(), whose event loop would let the start-up run past its first step.
    holdStartup();
    makeRoot();
    showWindow();
    save("splash");
}

TEST_P(ShellGallery, MainWindowOnEachTab) {
    auto *main = qobject_cast<WinMainTabbarViewPage *>(showMainWindow());
    ASSERT_NE(main, nullptr);
    // The gate refuses by default; with true, a tab that asks for a sign-in opens as well.
    gate->answer = true;
    for (int tab = 0; tab < 4; ++tab) {
        // tapItem() is a coroutine, so the picture waits for it to finish, and settle() then
        // clears pages whose deletion was posted.
        QCoro::waitFor(main->logic()->tapItem(tab));
        settle();
        save(QStringLiteral("main_tab%1").arg(tab));
    }
}

TEST_P(ShellGallery, HoverLabel) {
    auto *main = qobject_cast<WinMainTabbarViewPage *>(showMainWindow());
    // Sent straight to the second tab item, so hovering needs no real pointer. The three points
    // are the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(main->item(1), &enter);
    save("main_hover");
}

TEST_P(ShellGallery, TrayMenu) {
    auto *main = qobject_cast<WinMainTabbarViewPage *>(showMainWindow());
    ASSERT_TRUE(waitUntil([&] { return main->tray()->icon() != nullptr; }));
    QMenu *menu = main->tray()->menu();
    // The menu is drawn on its own, so it is given the root view's palette and font to match the
    // look.
    menu->setPalette(app->palette());
    menu->setFont(app->font());
    menu->adjustSize();
    save("tray_menu_off", menu);
    QCoro::waitFor(prefs::connected.set(true));
    // The stored value changes first, then the event announces it; the new icon path shows that
    // the tray has caught up.
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return main->tray()->currentIconPath() == "assets/imgs/tray/tray_on.png"; }));
    // Measured again, as the entries may differ in width once connected.
    menu->adjustSize();
    save("tray_menu_on", menu);
    // Room for two 64-pixel icons: 8 + 64 + 16 + 64 + 8 = 160 wide and 8 + 64 + 8 = 80 high. A new
    // QImage holds undefined pixels, hence the fill.
    QImage icon(160, 80, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.drawPixmap(8, 8, main->tray()->icon()->icon().pixmap(64, 64));
    QCoro::waitFor(prefs::connected.set(false));
    EventBus::shared().fire(EventKeys::kvpnStatusChangedNotificationKey);
    ASSERT_TRUE(waitUntil([&] { return main->tray()->currentIconPath() != "assets/imgs/tray/tray_on.png"; }));
    painter.drawPixmap(88, 8, main->tray()->icon()->icon().pixmap(64, 64));
    // The painter has to be finished with the image before it is saved.
    painter.end();
    ASSERT_TRUE(icon.save(file("tray_icons")));
}

TEST_P(ShellGallery, Placeholder) {
    showMainWindow();
    Routes::toNamed(Routes::vpnSetting);
    save("placeholder");
}

TEST_P(ShellGallery, SettingsRows) {
    showMainWindow();
    auto *page = new QWidget;
    page->setObjectName("rowsSample");
    // A plain QWidget paints no background by default; this fills it with the palette's colour.
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(16);
    ArrowSettingItemOptions value;
    value.subTitle = "3/5";
    ArrowSettingItemOptions dot;
    dot.showRedPoint = true;
    ArrowSettingItemOptions noArrow;
    noArrow.showArrow = false;
    noArrow.subTitle = "v4.5.3";
    column->addWidget(settingCard({arrowSettingItemWidget({}, S::current().device_management_title(), value),
                                   arrowSettingItemWidget({}, S::current().account_settting_page_change_password(), dot),
                                   arrowSettingItemWidget({}, S::current().upgradeCheckForUpdates(), noArrow)}));
    SwitchItemSettingOptions help;
    help.helpText = S::current().dialog_content_global_tips();
    help.showMoreLines = true;
    column->addWidget(settingCard({switchItemSettingView(true, {}, S::current().global_proxy(), help),
                                   switchItemSettingView(false, {}, S::current().smart_mode())}));
    // Both controllers are children of the page, so they are freed with it. One stays empty to
    // show the hint, the other has text, so the picture has both states of the field.
    auto *controller = new TextEditingController(page);
    column->addWidget(new TextEdit(controller, {}, S::current().device_management_edit_name_hint(), 30));
    auto *filled = new TextEditingController(page);
    filled->setText("MacBook Pro");
    column->addWidget(new TextEdit(filled, {}, S::current().device_management_edit_name_hint(), 30));
    column->addStretch(1);
    Navigator *home = Navigator::withId(3);
    PageRegistry::shared().add(Routes::windowsProxyMode, [page] { return page; });
    Routes::toNamed(Routes::windowsProxyMode);
    // The builder above hands out one existing page, which dies with the window. The registry
    // lives on, so the entry is replaced by one that returns null before it could give out that
    // pointer again.
    PageRegistry::shared().add(Routes::windowsProxyMode, [] { return nullptr; });
    // Makes sure the sample really is the page on show before it is pictured.
    ASSERT_EQ(home->currentPage(), page);
    save("settings_rows");
}

TEST_P(ShellGallery, StartUpSidePages) {
    holdStartup();
    makeRoot();
    showWindow();
    // With no tabs to locate, the pages are expected on the root navigator, the one popped below.
    ShellTabs::setLocator({});
    Routes::toNamed(Routes::privacy);
    save("privacy");
    // Goes back to the splash, so the next page opens over it and not over the privacy page.
    root()->pop(QVariant());
    Routes::toNamed(Routes::ipBan);
    save("ip_ban");
}

// Each of the seven tests runs once per look, 28 runs in all.
INSTANTIATE_TEST_SUITE_P(Looks, ShellGallery,
                         ::testing::Values(Look{false, "en"}, Look{true, "en"}, Look{false, "zh-CN"},
                                           Look{true, "zh-CN"}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so dark zh-CN becomes "dark_zh_CN".
                             std::string name = std::string(info.param.dark ? "dark_" : "light_") + info.param.language;
                             for (char &c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });
