// Renders every shared widget and dialog offscreen, light and dark, into PNGs under
// <build>/gallery for review.
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/dialogs/ov_dialog_global_notice.h"
#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/dialogs/ov_dialog_utils.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/draggable_widget.h"
#include "orvane/widgets/horizontal_number_unit_card.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/liner_gradient_dialog.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_theme_svg.h"
#include "orvane/widgets/ov_toast.h"
#include "orvane/widgets/reward_day_card.h"
#include "tests/host/raw_http_server.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// A stand-in page: the application background with the 70 wide tab rail on the left.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the theme's tokens on every paint, so the page follows a change of theme.
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        QPainter painter(this);
        painter.fillRect(rect(), tokens.color_bg_2());
        // Painted after the background, which covers the full width and would otherwise hide the
        // rail.
        painter.fillRect(QRect(0, 0, 70, height()), tokens.color_bg_7());
        painter.setPen(tokens.color_text_2());
        painter.drawText(QRect(70, 0, width() - 70, 60), Qt::AlignCenter, "page");
    }
};

// Draws a 360 x 480 sample notice and returns it as PNG bytes, ready to be the body of the
// server's reply.
QByteArray noticeImage() {
    QImage image(360, 480, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 480);
    gradient.setColorAt(0, QColor(0xFF, 0x8E, 0x15));
    gradient.setColorAt(1, QColor(0xFF, 0xE7, 0x1A));
    // A new QImage holds undefined pixels; this fill covers all of them before the text is drawn.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, "Notice");
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test runs once per theme; the parameter is true for dark.
class Gallery : public UiFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Set before a test builds its widgets, because some colours are taken when a widget is
        // made, such as the simple dialog's default right button.
        OVThemeManager::shared().changeTheme(GetParam() ? ThemeMode::dark : ThemeMode::light);
        backdrop = new Backdrop(root);
        backdrop->setGeometry(root->rect());
        backdrop->show();
        // Moves the page beneath root's other children, so that overlays are drawn above it.
        backdrop->lower();
    }

    // Writes the whole window to a PNG once it has settled. The failing assertions here leave only
    // this helper, so a test goes on to its next picture.
    void save(const QString &name) {
        ASSERT_TRUE(waitSettled());
        // Creates missing parent directories too, and succeeds when the directory already exists.
        QDir().mkpath(OV_GALLERY_DIR);
        // The theme is part of the name, so the two runs do not overwrite each other: "toast"
        // becomes toast_light.png and toast_dark.png. OV_GALLERY_DIR has to be a string literal,
        // as it is joined to the next one at compile time.
        const QString file = QStringLiteral(OV_GALLERY_DIR "/%1_%2.png").arg(name, GetParam() ? "dark" : "light");
        ASSERT_TRUE(root->grab().save(file)) << file.toStdString();
    }

    // A panel on the page's right part, laid out top to bottom.
    QVBoxLayout *panel() {
        // Spans x from 90 to 531 and y from 20 to 580: 20 pixels free from the rail and from the
        // window's other edges. Root owns the panel and the panel owns the returned layout, so
        // callers delete neither.
        auto *panel = new QWidget(root);
        panel->setGeometry(90, 20, 441, 560);
        panel->show();
        auto *column = new QVBoxLayout(panel);
        column->setSpacing(14);
        return column;
    }

    // Owned by root as its child.
    Backdrop *backdrop = nullptr;
};

}  // namespace

TEST_P(Gallery, Toast) {
    OVToast::show("Copied to the clipboard");
    save("toast");
}

TEST_P(Gallery, LongToast) {
    // Long enough to show how the toast lays out more than a short phrase.
    OVToast::show("The service could not be reached. Check your network connection and try again in a moment.");
    save("toast_long");
}

TEST_P(Gallery, Loading) {
    OVLoading::show();
    save("loading");
}

TEST_P(Gallery, DialogSimpleWithPrompt) {
    OVDialogSimple::Options options;
    // Needed for the check box, which the dialog leaves out by default and which is clicked below.
    options.thereIsNoPrompt = true;
    options.rightBtnTitle = "Switch";
    auto *dialog = new OVDialogSimple("Global mode sends all traffic through the VPN.\nSwitch now?",
                                      [](bool) {}, "Switch to global mode", options);
    dialog->push(OVThemeManager::shared().tokens().color_bg_3());
    save("dialog_simple_prompt");
    // Sent straight to the check box, without going through a window position; the second picture
    // shows it ticked.
    QTest::mouseClick(dialog->findChild<QWidget *>("dialogCheckBox"), Qt::LeftButton);
    save("dialog_simple_prompt_ticked");
}

TEST_P(Gallery, DialogSimple) {
    auto *dialog = new OVDialogSimple("Delete the 2 selected domains?", [](bool) {}, "Delete");
    dialog->push(OVThemeManager::shared().tokens().color_bg_3());
    save("dialog_simple");
}

TEST_P(Gallery, GlobalNotice) {
    // No reply is set yet, so the first notice is pictured while its image is still loading.
    RawHttpServer server;
    auto *loading = new OVDialogGlobalNotice(QUrl(server.baseUrl() + "never.png"), {}, {});
    loading->push(OVThemeManager::shared().tokens().color_bg_3());
    save("dialog_global_notice_loading");
    // Closed before the second notice opens, so that only one is in the next picture.
    host->dialogs().first()->close();

    server.reply = RawHttpServer::response(200, noticeImage(), "image/png");
    // Another file name than the first, so this notice loads its own picture and does not depend
    // on the request before.
    auto *notice = new OVDialogGlobalNotice(QUrl(server.baseUrl() + "gallery-notice.png"), {}, {});
    notice->push(OVThemeManager::shared().tokens().color_bg_3());
    // save() alone does not wait for the image, as the loading picture above shows.
    ASSERT_TRUE(waitUntil([&] { return !notice->image()->isLoading(); }));
    save("dialog_global_notice");
}

TEST_P(Gallery, GradientDialog) {
    auto *content = new QLabel("Version 4.5.3 is the latest version.");
    content->setAlignment(Qt::AlignCenter);
    content->setContentsMargins(0, 20, 0, 0);
    // The returned result is not awaited: the dialog is only pictured, never answered.
    OVDialogUtils::dialog(new LinerGradientDialog("Already the latest version", content));
    save("dialog_liner_gradient");
}

TEST_P(Gallery, SharedWidgets) {
    QVBoxLayout *column = panel();
    auto *bar = new QHBoxLayout;
    bar->addWidget(new AppBackButton);
    bar->addWidget(new AppBackBlackButton);
    bar->addWidget(new OVThemeSvg("../imgs/share/share_v.svg", "../imgs/share/share_v_dark.svg", 60));
    // Takes up the spare width, which keeps the three items at the left.
    bar->addStretch(1);
    column->addLayout(bar);
    LinerGradientButton::Options enabled;
    // Does nothing when tapped; it is set so that this button can be compared with the one below,
    // which has no handler.
    enabled.onTap = [] {};
    column->addWidget(new LinerGradientButton("Connect", enabled));
    column->addWidget(new LinerGradientButton("Disabled"));
    LinerGradientButton::Options small;
    small.height = 30;
    small.onTap = [] {};
    small.colours = QList<QColor>{QColor(0xFF8E15), QColor(0xFFBD1A)};
    column->addWidget(new LinerGradientButton("Small", small));
    auto *cards = new QHBoxLayout;
    cards->addWidget(new HorizontalNumberUnitCard("Invited", "12", "people"));
    cards->addWidget(new RewardDayCard("Reward earned", "3", 5, "Hours"));
    column->addLayout(cards);
    // The same card with a 0 as its third value, where the one above has 5, so both forms are in
    // the picture.
    column->addWidget(new RewardDayCard("Reward earned", "30", 0, "Hours"));
    // Takes the height left over, so the widgets stay together at the top and are not spread down
    // the panel.
    column->addStretch(1);
    save("shared_widgets");
}

TEST_P(Gallery, Draggable) {
    auto *floating = new AssetImage("assets/imgs/share/share_v.svg", QSizeF(84, 84));
    auto *page = new QWidget;
    // The 84 x 84 given here matches the size of the floating image made above.
    auto *widget = new DraggableWidget(page, floating, 84, 84, -10, -120, root);
    // Covers the page beside the rail: 551 - 70 = 481 wide and the full 600 high.
    widget->setGeometry(70, 0, 481, 600);
    widget->show();
    save("draggable");
}

// Pictures three alerts in turn. None is dismissed in between, because each show() replaces the
// alert before it.
TEST_P(Gallery, Alerts) {
    CommonAlertOptions destructive;
    destructive.rightBtnTitle = "Sign Out";
    // Read after SetUp() has chosen the theme, so the title takes that theme's colour.
    destructive.rightTitleBtnColor = OVThemeManager::shared().tokens().color_text_4();
    destructive.isDelDialog = true;
    CommonAlertWidget::show("After signing out you will need your account and password to sign in again.",
                            "Sign Out", destructive);
    save("alert_two_buttons");

    CommonAlertOptions single;
    single.showLeftBtn = false;
    CommonAlertWidget::show("Your sign-in has expired. Please sign in again.", "Tip", single);
    save("alert_one_button");

    CommonAlertOptions input;
    // An input alert as its callers use it: the right button does not close it by itself.
    input.autoCallBackRight = false;
    auto *edit = new QLineEdit;
    edit->setPlaceholderText("8.8.8.8");
    input.contentWidget = edit;
    CommonAlertWidget::show("", "Add DNS", input);
    save("alert_input");
}

// The second argument names the runs, so a test is listed as Themes/Gallery.Toast/dark and not by
// a number; the names match the endings of the picture files.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "dark" : "light"; });
