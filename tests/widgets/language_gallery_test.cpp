// Renders catalogue texts of each further language offscreen, light and dark, into PNGs under
// <build>/gallery: the tab rail and connect button, a card of the long VPN-settings help texts
// and an alert, to check for missing glyphs and clipped text.
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

#include "orvane/generated/s.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/reward_day_card.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The application background with the 70 wide tab rail holding the five tab titles.
class TabBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Language and theme are read at paint time, so the backdrop follows what SetUp loaded without
    // storing either.
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        const S &s = S::current();
        QPainter painter(this);
        painter.fillRect(rect(), tokens.color_bg_2());
        painter.fillRect(QRect(0, 0, 70, height()), tokens.color_bg_7());
        painter.setPen(tokens.color_text_2());
        painter.setFont(OVTextStyle{{}, 11.0, 500, {}, {}}.font(font()));
        const QStringList tabs{s.tab_title_0(), s.modeAndLocations(), s.tab_title_2(), s.notices_title(),
                               s.mobile_download()};
        // Each title gets a cell 60 high, starting every 80 pixels: the first spans 60 to 120, the
        // fifth 380 to 440. The cell is 66 wide, leaving 2 on each side of the rail, and text that
        // does not fit is cut off at its edge, which is what the pictures should reveal.
        for (int i = 0; i < tabs.size(); ++i) {
            painter.drawText(QRect(2, 60 + i * 80, 66, 60), Qt::AlignCenter | Qt::TextWordWrap, tabs[i]);
        }
    }
};

// The label has no parent until a layout takes it. Its colour is read once here, so the theme has
// to be set before it is made.
QLabel *label(const QString &text, double size, int weight) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setFont(OVTextStyle{{}, size, weight, {}, {}}.font(l->font()));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, OVThemeManager::shared().tokens().color_text_1());
    l->setPalette(palette);
    return l;
}

// The parameter is a language code and whether the theme is dark.
class LanguageGallery : public UiFixture, public ::testing::WithParamInterface<std::tuple<const char *, bool>> {
protected:
    void SetUp() override {
        // The base runs first because root is used right below. Language and theme come before any
        // widget, since the test bodies build their texts from the current language.
        UiFixture::SetUp();
        S::load({std::get<0>(GetParam()), std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(std::get<1>(GetParam()) ? ThemeMode::dark : ThemeMode::light);
        auto *backdrop = new TabBackdrop(root);
        backdrop->setGeometry(root->rect());
        backdrop->show();
        // Keeps the backdrop beneath whatever the test adds to root.
        backdrop->lower();
    }

    void TearDown() override {
        UiFixture::TearDown();
        // The loaded language is shared by the whole process, so English is put back for the tests
        // that follow.
        S::load({"en", std::nullopt, std::nullopt});
    }

    // Called last in a test. A failed ASSERT here only leaves this function, but the test is still
    // marked as failed.
    void save(const QString &name) {
        ASSERT_TRUE(waitSettled());
        QDir().mkpath(OV_GALLERY_DIR);
        // The home page in dark Japanese becomes language_home_ja_dark.png, so no two instances
        // overwrite each other's picture.
        const QString file = QStringLiteral(OV_GALLERY_DIR "/%1_%2_%3.png")
                                 .arg(name, std::get<0>(GetParam()), std::get<1>(GetParam()) ? "dark" : "light");
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }

    // A column on the page's right part; taller content runs past the bottom edge, as on a
    // scrolling page, instead of being squeezed.
    QVBoxLayout *panel() {
        auto *scroll = new QScrollArea(root);
        // Spans 81 to 551 across and 11 to 600 down, clear of the 70 wide rail.
        scroll->setGeometry(81, 11, 470, 589);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The panel takes the viewport's width, so labels wrap at 442 (470 less the side margins
        // of 9 and 19), yet it never shrinks below the height its content needs.
        scroll->setWidgetResizable(true);
        // Lets the backdrop show behind the texts, so they are seen on the real background colour.
        scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
        auto *panel = new QWidget;
        // The scroll area now owns the panel, and root owns the scroll area, so all of it goes
        // with root.
        scroll->setWidget(panel);
        scroll->show();
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(9, 9, 19, 9);
        column->setSpacing(10);
        return column;
    }
};

}  // namespace

TEST_P(LanguageGallery, HomeTexts) {
    const S &s = S::current();
    QVBoxLayout *column = panel();
    column->addWidget(label(s.applicationName(), 20, 600));
    LinerGradientButton::Options connect;
    connect.onTap = [] {};
    column->addWidget(new LinerGradientButton(s.home_connect(), connect));
    column->addWidget(new LinerGradientButton(s.home_disconnecting()));
    column->addWidget(label(s.smart_mode() + "  |  " + s.global_proxy(), 14, 500));
    column->addWidget(label(s.home_connecting_limit("5"), 13, 400));
    // The sentence is joined from two catalogue parts around a number, so spacing and word order
    // show only in the finished line.
    column->addWidget(label(s.device_management_subtitle1() + "5" + s.device_management_subtitle2(), 13, 400));
    column->addWidget(new RewardDayCard(s.shareBonusObtained(), "30", 5, s.hours(5)));
    column->addWidget(label(s.vip_text_day() + " · " + s.shareExclusive() + " · " + s.sharePageTitle(), 13, 400));
    // Takes up the spare height, so the rows keep their natural size at the top.
    column->addStretch(1);
    save("language_home");
}

TEST_P(LanguageGallery, VpnSettingsHelp) {
    const S &s = S::current();
    QVBoxLayout *column = panel();
    column->addWidget(label(s.advanced_settings_help(), 18, 600));
    // The pairs hold their own strings, in the order the sections appear on the page.
    const std::pair<QString, QString> sections[] = {
        {s.vpn_setting_help_local_dns_title(), s.vpn_setting_help_local_dns_desc()},
        {s.vpn_setting_help_remote_dns_title(), s.vpn_setting_help_remote_dns_desc()},
        {s.vpn_setting_help_netprotocal_title(), s.vpn_setting_help_netprotocal_desc()},
        {s.vpn_setting_help_direct_domain_title(), s.vpn_setting_help_direct_domain_desc()},
        {s.vpn_setting_help_direct_app_title(), s.vpn_setting_help_direct_app_desc()},
    };
    for (const auto &[title, description] : sections) {
        column->addWidget(label(title, 14, 600));
        column->addWidget(label(description, 12, 400));
    }
    column->addStretch(1);
    save("language_vpn_help");
}

TEST_P(LanguageGallery, Alert) {
    const S &s = S::current();
    CommonAlertOptions options;
    options.leftBtnTitle = s.common_cancel();
    options.rightBtnTitle = s.confirm();
    // Needs no panel: the alert puts itself on screen, and save() grabs root with everything on
    // it.
    CommonAlertWidget::show(s.alert_admin_rights(), s.common_tip(), options);
    save("language_alert");
}

// Six languages in two themes make twelve instances of each test, so the three tests leave 36
// pictures.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageGallery,
                         ::testing::Combine(::testing::Values("de", "es", "fr", "ja", "ko", "ru"),
                                            ::testing::Values(false, true)),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique; dark Japanese becomes "ja_dark".
                             return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_dark" : "_light");
                         });
