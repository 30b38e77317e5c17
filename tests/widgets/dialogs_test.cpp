/*
 * Tests the simple dialog, the dialog helper that answers a result, the network image and the
 * global notice in the fixture's window. Dialogs are pushed onto the overlay host, and
 * host->dialogs() tells whether a click or key closed them. Pictures come from a small HTTP server
 * on loopback, which the fixture permits through an environment variable for the length of each
 * test. Image loading and dialog results are asynchronous, so the tests wait for them before they
 * check pixels or values.
 */
#include <QBuffer>
#include <QTest>

#include <QCoro/QCoroTask>

#include "orvane/dialogs/ov_dialog_global_notice.h"
#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/dialogs/ov_dialog_utils.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/network_image.h"
#include "tests/host/raw_http_server.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// Encodes a picture of one colour in memory. As every pixel is the same, a single sample tells
// whether the picture covers a point.
QByteArray pngBytes(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds the loopback permission and the dialog helpers to the shared window fixture.
class DialogTest : public UiFixture {
protected:
    // The stand-ins on loopback stand in for the public hosts of the pictures.
    void SetUp() override {
        UiFixture::SetUp();
        qputenv("OV_ALLOW_LOOPBACK_HTTP", "1");
    }
    void TearDown() override {
        // Undone before the base class is torn down, the reverse of SetUp().
        qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
        UiFixture::TearDown();
    }

    // Records what the confirm callback received; calls also shows a callback that ran twice or
    // not at all.
    struct Confirmed {
        int calls = 0;
        bool ticked = false;
    };

    // Makes and pushes a simple dialog. The callback writes to `confirmed` by reference, so that
    // object must live for as long as the dialog can be confirmed.
    OVDialogSimple *simple(Confirmed &confirmed, OVDialogSimple::Options options = {}) {
        auto *dialog = new OVDialogSimple(
            "Delete 2 entries?",
            [&confirmed](bool ticked) {
                ++confirmed.calls;
                confirmed.ticked = ticked;
            },
            "Tip", std::move(options));
        dialog->push(OVThemeManager::shared().tokens().color_bg_3());
        return dialog;
    }
    template <typename T>
    static T *part(QWidget *dialog, const char *name) {
        return dialog->findChild<T *>(name);
    }
    // Clicks `w` as the window system would deliver the click.
    void click(QWidget *w) { clickAt(w->mapTo(root, w->rect().center())); }
};

}  // namespace

TEST_F(DialogTest, SimpleDialogConfirmsWithTheCheckBoxFlag) {
    struct Case {
        std::optional<bool> prompt;
        int ticks;
        bool expected;
    };
    // No value and false both leave the check box out. With the box, each click flips the flag:
    // one tick gives true, two give false again.
    const Case cases[] = {{std::nullopt, 0, false}, {false, 0, false}, {true, 0, false},
                          {true, 1, true},          {true, 2, false}};
    for (const Case &c : cases) {
        Confirmed confirmed;
        OVDialogSimple::Options options;
        options.thereIsNoPrompt = c.prompt;
        OVDialogSimple *dialog = simple(confirmed, options);
        auto *box = part<AssetImage>(dialog, "dialogCheckBox");
        ASSERT_EQ(box != nullptr, c.prompt.value_or(false));
        // The box is null only in cases with 0 ticks, so click() is never handed a null here.
        for (int i = 0; i < c.ticks; ++i) click(box);
        if (box) {
            EXPECT_TRUE(box->assetPath().endsWith(c.expected ? "smart_sever_sel.svg" : "smart_sever_nor.svg"));
            EXPECT_EQ(box->tint()->rgba(), c.expected ? 0xFF272635u : 0xFFBEBEBEu);
        }
        click(part<FlatTextButton>(dialog, "dialogConfirm"));
        EXPECT_EQ(confirmed.calls, 1);
        EXPECT_EQ(confirmed.ticked, c.expected) << c.ticks;
        EXPECT_TRUE(host->dialogs().isEmpty());
    }
}

TEST_F(DialogTest, SimpleDialogTextsAndCardPlacement) {
    Confirmed confirmed;
    OVDialogSimple *dialog = simple(confirmed);
    EXPECT_EQ(part<FlatTextButton>(dialog, "dialogCancel")->text(), "Cancel");
    EXPECT_EQ(part<FlatTextButton>(dialog, "dialogConfirm")->text(), "Delete");
    QWidget *card = part<QWidget>(dialog, "dialogCard");
    // The card keeps 52 pixels free on either side of the page: 70 + 52 = 122 on the left.
    // QRect::right() is the last pixel inside, hence the extra 1 in 551 - 52 - 1 = 498.
    EXPECT_EQ(card->geometry().left(), 122);
    EXPECT_EQ(card->geometry().right(), 551 - 52 - 1);
    EXPECT_LE(std::abs(card->geometry().center().y() - 300), 1);
    EXPECT_EQ(part<FlatTextButton>(dialog, "dialogCancel")->height(), 47);
}

TEST_F(DialogTest, SimpleDialogBarrierAndCancel) {
    Confirmed confirmed;
    int cancelled = 0;
    OVDialogSimple::Options options;
    options.barrierDismissible = false;
    options.onCancelClick = [&] { ++cancelled; };
    options.rightBtnTitle = "Hide";
    OVDialogSimple *dialog = simple(confirmed, options);
    clickAt({10, 10});
    pressKey(Qt::Key_Escape);
    // A click on the card itself must not pass through to the barrier behind it.
    click(part<QWidget>(dialog, "dialogCard"));
    EXPECT_EQ(host->dialogs().size(), 1) << "barrier, Esc and the card leave it open";
    click(part<FlatTextButton>(dialog, "dialogCancel"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed.calls, 0);
    EXPECT_TRUE(host->dialogs().isEmpty());

    // By default a tap beside the card closes it without running anything.
    simple(confirmed);
    clickAt({10, 10});
    EXPECT_TRUE(host->dialogs().isEmpty());
    EXPECT_EQ(confirmed.calls, 0);
}

TEST_F(DialogTest, SimpleDialogFollowsTheThemeButKeepsItsDefaultRightColour) {
    Confirmed confirmed;
    OVDialogSimple *dialog = simple(confirmed);  // made in light mode
    QWidget *card = part<QWidget>(dialog, "dialogCard");
    // Grabs the card anew on every call, so the same point can be compared before and after the
    // theme change.
    auto pixelAt = [&](QPoint p) { return card->grab().toImage().pixel(p); };
    EXPECT_EQ(pixelAt({card->width() / 2, 4}), 0xFFFFFFFFu);
    OVThemeManager::shared().changeTheme(ThemeMode::dark);
    EXPECT_EQ(pixelAt({card->width() / 2, 4}), 0xFF23252Cu);
    // This colour is fixed when the dialog is made, while the card, Cancel and the title below
    // take the dark theme's colours.
    EXPECT_EQ(part<FlatTextButton>(dialog, "dialogConfirm")->colour().rgba(), 0xFFFF231Cu) << "light color_text_4";
    EXPECT_EQ(part<FlatTextButton>(dialog, "dialogCancel")->colour().rgba(), 0x99FFFFFFu);
    EXPECT_EQ(part<QLabel>(dialog, "dialogTitle")->palette().color(QPalette::WindowText).rgba(), 0xF2FFFFFFu);
}

TEST_F(DialogTest, DialogUtilsKeepsTheDesktopMarginsAndAnswersTheResult) {
    auto *content = new QLabel("update");
    // A known height makes the expected top exact: (600 - 120) / 2 = 240.
    content->setFixedHeight(120);
    // The false keeps a tap on the barrier from closing the dialog, which is checked below. The
    // returned task finishes once the dialog is closed.
    auto result = OVDialogUtils::dialog(content, false);
    ASSERT_EQ(host->dialogs().size(), 1);
    // Margins of 87 on both sides of the page: from 87 + 70 = 157 to 551 - 87 - 1 = 463.
    EXPECT_EQ(content->geometry().left(), 87 + 70);
    EXPECT_EQ(content->geometry().right(), 551 - 87 - 1);
    EXPECT_EQ(content->geometry().top(), (600 - 120) / 2);
    clickAt({10, 10});
    EXPECT_EQ(host->dialogs().size(), 1);
    host->dialogs().first()->close(QString("later"));
    // waitFor() blocks in an event loop until the task is done, so the dialog has to be closed
    // before this line.
    EXPECT_EQ(QCoro::waitFor(std::move(result)).toString(), "later");
}

// The picture is scaled once and kept: a resize scales it again to the new size.
TEST_F(DialogTest, ANetworkImageFollowsItsSize) {
    RawHttpServer server;
    server.reply = RawHttpServer::response(200, pngBytes({300, 400}, Qt::red), "image/png");
    auto *image = new NetworkImage(QUrl(server.baseUrl() + "tall.png"), root);
    image->setGeometry(0, 0, 100, 100);
    image->show();
    ASSERT_TRUE(waitUntil([&] { return !image->isLoading(); }));
    // The 300 x 400 picture is fitted into 100 x 100 as 75 x 100, with about 12 pixels free on
    // each side: x = 50 is inside it, x = 5 is not.
    EXPECT_EQ(image->grab().toImage().pixel(50, 50), 0xFFFF0000u);
    EXPECT_NE(image->grab().toImage().pixel(5, 50), 0xFFFF0000u) << "contained: narrower than the box";

    image->resize(200, 100);
    const QImage shown = image->grab().toImage();
    // (200 - 75) / 2 is 62 in whole pixels, so the picture now covers x from 62 to 136. Both
    // samples below tell the new place from the old one, which ended near 87: 130 was outside and
    // is now covered, 55 was covered and is now free.
    EXPECT_EQ(image->imageRect(), QRect(62, 0, 75, 100));
    EXPECT_EQ(shown.pixel(130, 50), 0xFFFF0000u) << "drawn at the new size";
    EXPECT_NE(shown.pixel(55, 50), 0xFFFF0000u);
    delete image;
}

TEST_F(DialogTest, GlobalNoticeLoadsItsImageAndRoutesTaps) {
    RawHttpServer server;
    server.reply = RawHttpServer::response(200, pngBytes({300, 400}, Qt::red), "image/png");
    int taps = 0;
    int closes = 0;
    // Every call makes a new notice for the same address, which is what lets the second one be
    // served from the cache.
    auto open = [&] {
        auto *notice = new OVDialogGlobalNotice(QUrl(server.baseUrl() + "notice.png"), [&] { ++taps; },
                                                [&] { ++closes; });
        notice->push(OVThemeManager::shared().tokens().color_bg_3());
        return notice;
    };

    OVDialogGlobalNotice *notice = open();
    EXPECT_TRUE(notice->image()->isLoading());
    EXPECT_TRUE(notice->closeButton()->isVisible()) << "closing works while the image loads";
    ASSERT_TRUE(waitUntil([&] { return !notice->image()->isLoading(); }));
    // imageRect() is relative to the image widget; it is moved into root coordinates for the
    // clicks and the pixel check.
    const QRect picture = notice->image()->imageRect().translated(notice->image()->mapTo(root, QPoint()));
    // 48 pixels stay free above and below, which leaves 504; at 3:4 the picture is then 378 wide.
    EXPECT_EQ(picture.height(), 600 - 48 - 48);
    // right() + 1 is the edge just past the picture, so the button starts 50 pixels in from it,
    // level with the picture's top.
    EXPECT_EQ(notice->closeButton()->mapTo(root, QPoint()),
              QPoint(picture.right() + 1 - 50, picture.top()));
    EXPECT_EQ(root->grab().toImage().pixel(picture.center()), 0xFFFF0000u);
    clickAt(picture.center());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(host->dialogs().isEmpty());

    notice = open();
    ASSERT_TRUE(waitUntil([&] { return !notice->image()->isLoading(); }));
    EXPECT_EQ(server.requests.size(), 1) << "the second showing comes from the cache";
    click(notice->closeButton());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(host->dialogs().isEmpty());

    notice = open();
    clickAt({20, 300});  // beside the image
    EXPECT_TRUE(host->dialogs().isEmpty());
    // One tap and one close from the two showings before: a click beside the image runs neither
    // callback.
    EXPECT_EQ(taps + closes, 2);
}
