// Renders the home page in its states, the pop-up notice, the update dialogs and the About page
// offscreen, light and dark, in English and simplified Chinese, into PNGs under
// <build>/gallery/home for review.
#include <QAbstractAnimation>
#include <QDir>
#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/dialogs/ov_dialog_global_notice.h"
#include "orvane/generated/s.h"
#include "orvane/pages/home/home_connect_button.h"
#include "orvane/pages/home/home_page.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/upgrade/ov_upgrade_page.h"
#include "orvane/pages/upgrade/update_dialog.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/html_body.h"
#include "orvane/widgets/network_image.h"
#include "tests/content_pages/content_fixture.h"
#include "tests/home/home_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The order counts: save() uses the value as an index into its table of file-name endings, so
// Chinese, which is 2, gives "zh" and ChineseDark, which is 3, gives "zh_dark".
enum class Look { Light, Dark, Chinese, ChineseDark };

// Fills the strip to the left of the page with one flat colour. The colour is read from the theme
// at each paint, so the strip follows the theme set in SetUp.
class RailStub : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_7());
    }
};

class HomeGallery : public ContentFixture, public ::testing::WithParamInterface<Look> {
protected:
    // Width of the strip on the left, in pixels. SetUp gives it to the rail, and showPage() moves
    // each page right and narrows it by the same amount, so the two don't overlap.
    static constexpr int kRail = 70;

    // Theme, language, logic, node and user are all set before a test builds its page. Most of
    // this is state shared by the process, so whatever is added here needs its counterpart in
    // TearDown.
    void SetUp() override {
        ContentFixture::SetUp();
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
        const bool dark = GetParam() == Look::Dark || GetParam() == Look::ChineseDark;
        OVThemeManager::shared().changeTheme(dark ? ThemeMode::dark : ThemeMode::light);
        // The light and dark looks load no language and count on English being in force, which
        // TearDown puts back after each test.
        if (GetParam() == Look::Chinese || GetParam() == Look::ChineseDark) S::load(Locale{"zh", std::nullopt, "CN"});
        auto *rail = new RailStub(root);
        rail->setGeometry(0, 0, kRail, root->height());
        rail->show();
        ControllerRegistry::shared().remove<HomePageLogic>();
        // The registry takes over the object and logic only borrows it, so the pointer must not be
        // used once TearDown has removed the entry.
        logic = ControllerRegistry::shared().put(std::make_unique<HomePageLogic>(fx.services()));
        NodeModel tokyo;
        tokyo.ip = QStringLiteral("103.20.1.4");
        tokyo.city = QStringLiteral("Tokyo 03");
        tokyo.country = QStringLiteral("jp");
        tokyo.countryImg = webBase() + QStringLiteral("country/JP.png");
        tokyo.functionTypeImgs = QStringList{webBase() + QStringLiteral("icon/N.png"), webBase() + QStringLiteral("icon/S.png")};
        NodeListLogic::shared().vpnManager().setCurNode(tokyo);
        OVUserInfo info;
        info.bannerClosed = false;
        OVUser::shared().setUserInfo(info);
    }
    void TearDown() override {
        // Removed while fx still exists: the logic works through services taken from fx, and left
        // in the registry it would outlive them.
        ControllerRegistry::shared().remove<HomePageLogic>();
        NodeListLogic::shared().vpnManager().setCurNode(NodeModel());
        OVUser::shared().setUserInfo(std::nullopt);
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        S::load(Locale{"en", std::nullopt, std::nullopt});
        OVThemeManager::shared().changeTheme(ThemeMode::system);
        ContentFixture::TearDown();
    }

    template <typename Page>
    Page *showPage(Page *page) {
        // setParent() hides a widget, so show() has to come after it. As a child of root the page
        // is also found by the searches in settle() and is part of what save() grabs.
        page->setParent(root);
        page->setGeometry(kRail, 0, root->width() - kRail, root->height());
        page->show();
        return page;
    }

    // Until the pictures and the bodies read off the UI thread are in and the slides and fades
    // have ended (a spinner that turns for ever excepted).
    void settle() {
        ASSERT_TRUE(waitUntil([this] {
            for (auto *image : root->findChildren<NetworkImage *>())
                if (image->isLoading()) return false;
            for (auto *body : root->findChildren<HtmlBodyView *>())
                if (body->isReading()) return false;
            // An endless animation has a loop count of -1, so asking for 0 or more leaves it out;
            // waiting for one would run until the timeout.
            for (auto *animation : root->findChildren<QAbstractAnimation *>())
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0) return false;
            return true;
        }));
        // A body that came in has asked for its dialog to be placed again.
        ASSERT_TRUE(waitSettled());
    }

    // Grabs the whole of root, rail and open dialogs included. For example save("about") in the
    // dark look writes about_dark.png.
    void save(const QString &name) {
        const QString dir = QStringLiteral(OV_GALLERY_DIR "/home");
        QDir().mkpath(dir);
        const char *look[] = {"light", "dark", "zh", "zh_dark"};
        const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name, look[int(GetParam())]);
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }

    // Puts the page into a state without running a connect. Phase and switch are separate values,
    // so callers pass a pair that belongs together, and update() comes last so that listeners see
    // both.
    void setPhase(ConnectPhase phase, bool on) {
        logic->state().setPhase(phase);
        logic->state().setSwitchState(on);
        logic->update();
    }

    HomeFixture fx;
    HomePageLogic *logic = nullptr;
};

}  // namespace

// One page is taken through its states in turn and nothing is reset between pictures: the urgent
// bar appears on the connected page, and the pop-up notice lies over both.
TEST_P(HomeGallery, HomeStates) {
    showPage(new HomePage);
    settle();
    save("home_disconnected");
    setPhase(ConnectPhase::connecting, true);
    settle();
    save("home_connecting");
    setPhase(ConnectPhase::connected, true);
    settle();
    save("home_connected");
    logic->state().showUrgentNotice = true;
    logic->state().urgentNotice = GetParam() == Look::Chinese || GetParam() == Look::ChineseDark
                                      ? QStringLiteral("东京节点将于周日 02:00-03:00 (UTC) 进行维护。")
                                      : QStringLiteral("Scheduled maintenance of the Tokyo nodes on Sunday 02:00-03:00 UTC.");
    logic->update();
    settle();
    save("home_urgent");

    auto *dialog = new OVDialogGlobalNotice(QUrl(webBase() + QStringLiteral("img/banner/welcome.png")), {}, {});
    ASSERT_NE(dialog->push(QColor::fromRgba(DialogOptions::kDefaultBarrier)), nullptr);
    settle();
    save("home_pop_notice");
}

TEST_P(HomeGallery, UpdateDialogs) {
    showPage(new HomePage);
    DialogUpgradePresenter presenter;
    // showUpdateDialog() hands back the function that closes that dialog. It is called, and the
    // dialog seen to be gone, before the next one opens; otherwise two dialogs would share a
    // picture.
    auto close = presenter.showUpdateDialog(updateWithNotes(false));
    settle();
    save("update_optional");
    close();
    ASSERT_TRUE(updateDialogGone(root));

    close = presenter.showUpdateDialog(updateWithNotes(true));
    settle();
    save("update_forced");
    close();
    ASSERT_TRUE(updateDialogGone(root));

    NoUpgradeDialog::show();
    settle();
    save("update_none");
}

TEST_P(HomeGallery, AboutPage) {
    showPage(new OVUpgradePage);
    settle();
    save("about");
}

// The connect knob, off and on, in each of the nine languages: one picture per theme.
TEST_P(HomeGallery, ConnectKnobInEveryLanguage) {
    // The file name at the end tells only dark from everything else, so a run in a Chinese look
    // would write over the light picture.
    if (GetParam() == Look::Chinese || GetParam() == Look::ChineseDark) GTEST_SKIP() << "light and dark hold every language";
    const struct {
        Locale locale;
        bool longLanguage;
    } languages[] = {
        {{"en", std::nullopt, std::nullopt}, false}, {{"de", std::nullopt, std::nullopt}, true},
        {{"es", std::nullopt, std::nullopt}, true},  {{"fr", std::nullopt, std::nullopt}, true},
        {{"ja", std::nullopt, std::nullopt}, false}, {{"ko", std::nullopt, std::nullopt}, false},
        {{"ru", std::nullopt, std::nullopt}, true},  {{"zh", std::nullopt, "CN"}, false},
        {{"zh", "Hant", "HK"}, false},
    };
    auto *sheet = new QWidget(root);
    sheet->setObjectName(QStringLiteral("knobSheet"));
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, OVThemeManager::shared().tokens().color_bg_1());
    sheet->setPalette(palette);
    sheet->setGeometry(root->rect());
    sheet->show();
    // A button built only to be measured. Its size serves for every cell, so the columns line up
    // whatever the language.
    const QSize knob = HomeConnectButton([](bool) {}).sizeHint();
    int y = 8;
    for (const auto &language : languages) {
        S::load(language.locale);
        int x = 8;
        for (const bool on : {false, true}) {
            auto *button = new HomeConnectButton([](bool) {}, sheet);
            button->setLongLanguage(language.longLanguage);
            button->setConnected(on);
            button->setOn(on);
            button->setGeometry(QRect(QPoint(x, y), knob));
            button->show();
            // Painted now, in this language: the next row loads another.
            button->repaint();
            x += knob.width() + 12;
        }
        y += knob.height() + 6;
    }
    // Lets the animations of the buttons come to rest before they are painted a second time into
    // the picture.
    settle();
    // Each row painted in its own language: grab row by row while its language is loaded.
    QImage picture(QSize(2 * knob.width() + 28, y + 2), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, hence the fill. Its width is 8 + knob + 12 + knob + 8,
    // and y + 2 turns the last row's gap of 6 into a margin of 8.
    picture.fill(OVThemeManager::shared().tokens().color_bg_1());
    QPainter painter(&picture);
    int row = 0;
    // Children are listed in the order they were created, off then on for each language. French,
    // at row 3, therefore has buttons 6 and 7.
    const QList<HomeConnectButton *> buttons = sheet->findChildren<HomeConnectButton *>(Qt::FindDirectChildrenOnly);
    for (const auto &language : languages) {
        S::load(language.locale);
        for (int i = 0; i < 2; ++i) {
            HomeConnectButton *button = buttons.at(row * 2 + i);
            // The button's place on the sheet is also its place in the picture, as both start at
            // the same corner.
            button->render(&painter, button->pos());
        }
        ++row;
    }
    painter.end();
    S::load(Locale{"en", std::nullopt, std::nullopt});
    const QString dir = QStringLiteral(OV_GALLERY_DIR "/home");
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/connect_knob_languages_%2.png").arg(dir, GetParam() == Look::Dark ? "dark" : "light");
    ASSERT_TRUE(picture.save(file)) << file.toStdString();
}

// Each test above runs once per look. A new look also needs an ending in the table in save().
INSTANTIATE_TEST_SUITE_P(Looks, HomeGallery, ::testing::Values(Look::Light, Look::Dark, Look::Chinese, Look::ChineseDark));
