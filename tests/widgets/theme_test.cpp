/*
 * Checks how the stored mode and the desktop appearance together choose the light or dark token
 * set, and how widgets follow a change. The tests work on the shared theme manager: they alter the
 * preference, the mode or the faked desktop appearance, then read the manager's answers, a painted
 * pixel or an asset path. Since the preference outlives a single test, the fixture clears it
 * before each one.
 */
#include <QCoro/QCoroTask>
#include <QPainter>

#include "orvane/configs/ov_design_token.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/ov_theme_svg.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Paints itself in the token colour it read when it was built.
class Swatch : public QWidget {
public:
    // The colour is copied once, so a swatch never follows the theme by itself; a new colour on
    // screen proves that the builder made a new swatch.
    explicit Swatch(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// Renders the widget off screen and reads the middle in image pixels, not widget units, so the
// point stays central at any device pixel ratio.
QRgb centrePixel(QWidget *w) {
    const QImage image = w->grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

class ThemeTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The preference store is awaited before the reset that uses it. The reset then leaves no
        // stored mode, so a test begins by following the desktop.
        QCoro::waitFor(SpUtil::getInstance());
        QCoro::waitFor(prefs::themeMode.reset());
    }
    OVThemeManager &theme = OVThemeManager::shared();
};

}  // namespace

TEST_F(ThemeTest, StoredModeAndDesktopAppearanceDecideDarkness) {
    struct Case {
        std::optional<qint64> stored;
        bool desktopDark;
        ThemeMode mode;
        bool dark;
    };
    // Stored 0, 1 and 2 mean system, light and dark. The desktop flag counts only in system mode:
    // stored 1 with a dark desktop stays light, and stored 2 with a light desktop stays dark.
    const Case cases[] = {
        {std::nullopt, true, ThemeMode::system, true},
        {std::nullopt, false, ThemeMode::system, false},
        {0, true, ThemeMode::system, true},
        {1, true, ThemeMode::light, false},
        {2, false, ThemeMode::dark, true},
        {7, true, ThemeMode::system, true},  // written from outside: follow the desktop
    };
    for (const Case &c : cases) {
        if (c.stored) {
            QCoro::waitFor(prefs::themeMode.set(*c.stored));
        } else {
            QCoro::waitFor(prefs::themeMode.reset());
        }
        appearance->dark = c.desktopDark;
        // Both inputs must be in place before this call, as it is what takes the stored value into
        // the manager.
        QCoro::waitFor(theme.initTheme());
        EXPECT_EQ(theme.themeMode(), c.mode) << c.stored.value_or(-1);
        EXPECT_EQ(theme.isDarkMode(), c.dark) << c.stored.value_or(-1);
        EXPECT_EQ(theme.tokens().color_bg_1().rgba(), c.dark ? 0xFF23252Cu : 0xFFFFFFFFu);
    }
}

TEST_F(ThemeTest, TokenValues) {
    const LightDesignToken light;
    const DarkDesignToken dark;
    struct Case {
        const char *name;
        QColor lightValue, darkValue;
        QRgb expectLight, expectDark;
    };
    // Expected values are 0xAARRGGBB. Alpha is compared too: 0x00EAEAEA is fully transparent yet
    // must keep its grey, and 0x0ADCE6FF has an alpha of 10 out of 255.
    const Case cases[] = {
        {"color_text_1", light.color_text_1(), dark.color_text_1(), 0xFF262626, 0xF2FFFFFF},
        {"color_bg_3", light.color_bg_3(), dark.color_bg_3(), 0x80000000, 0xCC000000},
        {"color_bg_6", light.color_bg_6(), dark.color_bg_6(), 0xFFFFFFFF, 0x0ADCE6FF},
        {"color_text_2", light.color_text_2(), dark.color_text_2(), 0xFFACACAC, 0x66FFFFFF},
        {"color_border_5", light.color_border_5(), dark.color_border_5(), 0xFFEAEAEA, 0x00EAEAEA},
        {"color_card_23", light.color_card_23(), dark.color_card_23(), 0x17FFFFFF, 0x17FFFFFF},
        {"color_text_7", light.color_text_7(), dark.color_text_7(), 0xFF11B883, 0xFF11B883},
        {"color_card_14_gradient1", light.color_card_14_gradient1(), dark.color_card_14_gradient1(), 0xFFFFBD1A,
         0xFFFFBD1A},
        {"color_symbol_5", light.color_symbol_5(), dark.color_symbol_5(), 0xFF000000, 0xF2FFFFFF},
        {"color_switch_gradient_2", light.color_switch_gradient_2(), dark.color_switch_gradient_2(), 0xFFFFE81A,
         0xFFFFE81A},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.lightValue.rgba(), c.expectLight) << c.name;
        EXPECT_EQ(c.darkValue.rgba(), c.expectDark) << c.name;
    }
    EXPECT_EQ(light.share_v(), "assets/imgs/share/share_v.svg");
    EXPECT_EQ(dark.share_v(), "assets/imgs/share/share_v_dark.svg");
    EXPECT_EQ(dark.win_home_bg_on(), "win_home_bg_on_dark.png");
}

TEST_F(ThemeTest, TokensAreTheTwoConstantSets) {
    appearance->dark = true;
    // Addresses are compared, not colours: repeated calls in one mode must return the same object,
    // and the other mode a different one.
    const OVDesignToken *first = &theme.tokens();
    EXPECT_EQ(&theme.tokens(), first);
    theme.changeTheme(ThemeMode::light);
    EXPECT_NE(&theme.tokens(), first);
    EXPECT_NE(dynamic_cast<const LightDesignToken *>(&theme.tokens()), nullptr);
}

TEST_F(ThemeTest, ChangeThemeStoresTheIndexAndRedrawsBuildersAndSvgs) {
    int builds = 0;
    auto *builder = new OVThemeBuilder(
        [&] {
            ++builds;
            return new Swatch(OVThemeManager::shared().tokens().color_bg_1());
        },
        root);
    // The light picture comes first and the dark one second; the names are relative to
    // assets/svg/, as the paths checked below show.
    auto *svg = new OVThemeSvg("nav_back_black.svg", "icon_dialog_close.svg", 21, root);
    builder->setGeometry(0, 0, 100, 100);
    builder->show();
    EXPECT_EQ(ControllerRegistry::shared().find<OVThemeManager>(), &theme);
    EXPECT_EQ(centrePixel(builder), 0xFFFFFFFFu);
    EXPECT_EQ(svg->assetPath(), "assets/svg/nav_back_black.svg");

    theme.changeTheme(ThemeMode::dark);
    // One build for the first show and one for the change. The count is read without waiting, so
    // the rebuild has to happen inside changeTheme().
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(centrePixel(builder), 0xFF23252Cu);
    EXPECT_EQ(svg->assetPath(), "assets/svg/icon_dialog_close.svg");
    // The write may finish after changeTheme() returns, hence the wait. The fallback of -1 matches
    // no mode, so a missing value can't pass for a stored one.
    ASSERT_TRUE(waitUntil([] { return prefs::themeMode.valueOr(-1) == 2; }));

    theme.changeTheme(ThemeMode::light);
    EXPECT_EQ(centrePixel(builder), 0xFFFFFFFFu);
    EXPECT_EQ(prefs::themeMode.valueOr(-1), 1);
}

TEST_F(ThemeTest, DesktopAppearanceChangeRedrawsInEveryMode) {
    int builds = 0;
    auto *builder = new OVThemeBuilder(
        [&] {
            ++builds;
            return new Swatch(OVThemeManager::shared().tokens().color_bg_1());
        },
        root);
    builder->resize(50, 50);
    builder->show();
    auto *svg = new OVThemeSvg("nav_back_black.svg", "icon_dialog_close.svg", 21, root);

    // Mode system: the desktop turning dark redraws without any theme change.
    appearance->setDark(true);
    // setDark() must announce the change itself, unlike setting the dark field directly: no
    // initTheme() or changeTheme() call comes between it and this check.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(centrePixel(builder), 0xFF23252Cu);
    EXPECT_EQ(svg->assetPath(), "assets/svg/icon_dialog_close.svg");

    // A fixed mode still rebuilds, and shows the same.
    theme.changeTheme(ThemeMode::light);
    appearance->setDark(false);
    appearance->setDark(true);
    // Two builds so far, then one for changeTheme() and one for each setDark() call: 2 + 1 + 2 =
    // 5.
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(centrePixel(builder), 0xFFFFFFFFu);
    EXPECT_EQ(svg->assetPath(), "assets/svg/nav_back_black.svg");
}

TEST_F(ThemeTest, ThemeSvgTakesItsHeightFromTheImage) {
    auto *svg = new OVThemeSvg("new_node_list/smart_sever_sel.svg", "new_node_list/smart_sever_sel.svg", 34, root);
    EXPECT_EQ(svg->sizeHint(), QSize(34, 34));
    // The leading ../ steps out of assets/svg/ to reach assets/imgs/. Only the width is given, so
    // a height of 48 for a width of 60 comes from the picture's own 5:4 proportions.
    auto *wide = new OVThemeSvg("../imgs/share/share_v.svg", "../imgs/share/share_v_dark.svg", 60, root);
    EXPECT_EQ(wide->sizeHint(), QSize(60, 48));
}
