#include <QMouseEvent>
#include <QSignalSpy>

#include <optional>

#include "orvane/route/navigator_host.h"
#include "orvane/dialogs/ov_dialog_utils.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/draggable_widget.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/fade_effect.h"
#include "orvane/widgets/horizontal_number_unit_card.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/liner_gradient_dialog.h"
#include "orvane/widgets/loading_spinner.h"
#include "orvane/widgets/marquee_text.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_col_utils.h"
#include "orvane/widgets/reward_day_card.h"
#include "tests/support/fake_clock.h"
#include "tests/support/held_workers.h"
#include "tests/support/live_heap.h"
#include "tests/support/painted_block.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"
#include "tests/widgets/ui_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

class SharedWidgetsTest : public UiFixture {
protected:
    QRgb pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixel(at); }

    // A white 100x100 page in the window.
    QWidget *whitePage() {
        auto *page = new QWidget(root);
        page->setAutoFillBackground(true);
        QPalette white = page->palette();
        white.setColor(QPalette::Window, Qt::white);
        page->setPalette(white);
        page->setGeometry(0, 0, 100, 100);
        return page;
    }
    // A black block on `page` with a fade of its own.
    static FadeEffect *fadingBlock(QWidget *page, const QRect &geometry, PaintedBlock **made = nullptr) {
        auto *block = new PaintedBlock(page);
        block->setGeometry(geometry);
        block->show();
        auto *fade = new FadeEffect(block);
        block->setGraphicsEffect(fade);
        if (made) *made = block;
        return fade;
    }
    // The grey at `at` of `page` drawn as a frame draws it.
    static int greyAt(QWidget *page, QPoint at) {
        QImage drawn(page->size(), QImage::Format_ARGB32_Premultiplied);
        page->render(&drawn);
        return qGray(drawn.pixel(at));
    }
};

// A page stack the back buttons can pop.
class FakeNavigator : public QWidget, public NavigatorHost {
public:
    int depth = 1;
    bool canPop() const override { return depth > 1; }
    void pop() override { --depth; }
};

// Drives a drag on the floating view with screen positions.
struct Drag {
    DraggableWidget *widget;
    QPointF pointer{1000, 1000};
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(5, 5), pointer, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget->floating(), &event);
    }
    void press() { send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); }
    void by(double dx, double dy = 0) {
        pointer += QPointF(dx, dy);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
};

DraggableWidget *draggable(QWidget *parent, double x, double y = 10) {
    auto *widget = new DraggableWidget(new QWidget, new QWidget, 80, 80, x, y, parent);
    widget->setGeometry(0, 0, 400, 500);
    widget->show();
    return widget;
}

}  // namespace

TEST(OVColUtils, HexColTakesTheLowBytesAndClampsAlpha) {
    struct Case {
        quint32 value;
        double alpha;
        QRgb expected;
    };
    const Case cases[] = {
        {0x12345678, 1.0, 0xFF345678},
        {0x12345678, 1.5, 0xFF345678},
        {0x12345678, -1.0, 0x00345678},
        {0xff000000, 0.8, 0xCC000000},
        {0x00FFBD1A, 1.0, 0xFFFFBD1A},
    };
    for (const Case &c : cases) EXPECT_EQ(OVColUtils::hexCol(c.value, c.alpha).rgba(), c.expected) << c.value;
    EXPECT_EQ(OVColUtils::ovxFFB7B4BE.rgba(), 0xFFB7B4BEu);
}

TEST_F(SharedWidgetsTest, GradientButtonWithoutActionIsFlatGreyWithTheAccentLabel) {
    LinerGradientButton::Options options;
    options.colours = QList<QColor>{Qt::blue, Qt::darkBlue};
    options.textStyle = OVTextStyle{QColor(Qt::white), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    auto *button = new LinerGradientButton("Go", options, root);
    button->setGeometry(0, 0, 300, button->buttonHeight());
    button->show();
    EXPECT_EQ(button->height(), 49);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(pixel(button, {49, 24}), 0xFFB7B4BEu);
    EXPECT_EQ(pixel(button, {250, 24}), 0xFFB7B4BEu);
    EXPECT_EQ(button->labelStyle().color->rgba(), 0xFF262626u);
    QTest::mouseClick(button, Qt::LeftButton);  // nothing to run
}

TEST_F(SharedWidgetsTest, GradientButtonWithActionRunsItOverItsGradient) {
    int taps = 0;
    LinerGradientButton::Options options;
    options.height = 30;
    options.textStyle = OVTextStyle{QColor(Qt::white), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    options.onTap = [&] { ++taps; };
    auto *button = new LinerGradientButton("Go", options, root);
    button->setGeometry(0, 0, 400, button->buttonHeight());
    button->show();
    EXPECT_EQ(button->height(), 30);
    EXPECT_EQ(button->cornerRadius(), 30);
    EXPECT_EQ(button->labelStyle().color->rgba(), 0xFFFFFFFFu) << "the given style is merged over the default";
    const QColor left = QColor::fromRgba(pixel(button, {16, 15}));
    const QColor right = QColor::fromRgba(pixel(button, {384, 15}));
    EXPECT_NEAR(left.green(), 0xBD, 3);
    EXPECT_NEAR(right.green(), 0xE7, 3);
    EXPECT_GT(QColor::fromRgba(pixel(button, {0, 0})).blue(), 0x80) << "the corners are cut: no yellow there";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(SharedWidgetsTest, RewardDayCardShowsHoursOnlyWhenThereAreAny) {
    auto *plain = new RewardDayCard("Reward", "3", 0, "Hours", root);
    EXPECT_EQ(plain->findChild<ElidedLabel *>("cardDays")->text(), "3");
    EXPECT_EQ(plain->findChild<ElidedLabel *>("cardDayLabel")->text(), "Day");
    EXPECT_EQ(plain->findChild<ElidedLabel *>("cardHours"), nullptr);
    auto *withHours = new RewardDayCard("Reward", "3", 5, "Hours", root);
    EXPECT_EQ(withHours->findChild<ElidedLabel *>("cardHours")->text(), "5");
    EXPECT_EQ(withHours->findChild<ElidedLabel *>("cardHoursLabel")->text(), "Hours");
}

TEST_F(SharedWidgetsTest, FigureCardsFollowTheTheme) {
    auto *card = new HorizontalNumberUnitCard("Invited", "12", "people", root);
    auto *number = card->findChild<ElidedLabel *>("cardNumber");
    EXPECT_EQ(number->colour().rgba(), 0xFFFF721Au);
    OVThemeManager::shared().changeTheme(ThemeMode::dark);
    EXPECT_EQ(number->colour().rgba(), 0xFFFF9A2Eu);
    EXPECT_EQ(card->findChild<ElidedLabel *>("cardUnit")->colour().rgba(), 0xF2FFFFFFu);
}

TEST_F(SharedWidgetsTest, BackButtonsGoBackInTheirNavigator) {
    auto *navigator = new FakeNavigator;
    navigator->setParent(root);
    auto *back = new AppBackButton(navigator);
    auto *black = new AppBackBlackButton(navigator);
    EXPECT_EQ(back->tint()->rgba(), 0xFF000000u);
    OVThemeManager::shared().changeTheme(ThemeMode::dark);
    EXPECT_EQ(back->tint()->rgba(), 0xF2FFFFFFu);
    EXPECT_EQ(black->tint()->rgba(), 0xFF000000u);

    EXPECT_FALSE(black->isShown()) << "a root page has nothing to go back to";
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(navigator->depth, 1);
    navigator->depth = 3;
    EXPECT_TRUE(black->isShown());
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(black, Qt::LeftButton);
    EXPECT_EQ(navigator->depth, 1);
}

TEST_F(SharedWidgetsTest, GradientDialogConfirmAndCloseBothCloseIt) {
    for (bool useClose : {false, true}) {
        auto *dialog = new LinerGradientDialog("Already the latest version", new QLabel("4.5.3"));
        auto result = OVDialogUtils::dialog(dialog);
        ASSERT_EQ(host->dialogs().size(), 1);
        EXPECT_GT(dialog->height(), 20 + 8 + 40 + 49 + 20);
        EXPECT_EQ(dialog->width(), 551 - 2 * 87 - 70);
        const QRect closeBox = dialog->closeButton()->geometry();
        EXPECT_EQ(closeBox.top(), 10);
        EXPECT_EQ(dialog->width() - closeBox.right() - 1, 10);
        QAbstractButton *button = useClose ? static_cast<QAbstractButton *>(dialog->closeButton())
                                           : dialog->confirmButton();
        EXPECT_EQ(dialog->confirmButton()->text(), "Confirm");
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(host->dialogs().isEmpty()) << useClose;
        QCoro::waitFor(std::move(result));
    }
}

TEST_F(SharedWidgetsTest, DraggableReleaseSnapsToTheNearerSide) {
    DraggableWidget::snapDuration = std::chrono::milliseconds(40);
    struct Case {
        double dragTo;
        double expected;
    };
    // A box 400 wide, a view 80 wide: the centre of 160 lies exactly on the middle and goes right.
    const Case cases[] = {{150, 0}, {160, 320}, {319, 320}, {1, 0}};
    for (const Case &c : cases) {
        DraggableWidget *widget = draggable(root, 0);
        Drag drag{widget};
        drag.press();
        drag.by(c.dragTo, 5);
        EXPECT_EQ(widget->position(), QPointF(c.dragTo, 15));
        drag.release();
        EXPECT_EQ(widget->position(), QPointF(c.expected, 15)) << c.dragTo;
        EXPECT_TRUE(widget->isSnapping());
        ASSERT_TRUE(waitUntil([&] { return widget->floating()->pos() == QPoint(int(c.expected), 15); }));
        delete widget;
    }
}

TEST_F(SharedWidgetsTest, DraggableDragPositionIsNotLimited) {
    DraggableWidget *widget = draggable(root, 100);
    Drag drag{widget};
    drag.press();
    drag.by(-150);  // 50 past the left edge
    EXPECT_EQ(widget->position().x(), 0);
    drag.by(30);
    EXPECT_EQ(widget->position().x(), 0) << "the pointer has not come back the 50 yet";
    drag.by(30);
    EXPECT_EQ(widget->position().x(), 10);
    drag.by(-10);
    drag.release();
    EXPECT_EQ(widget->position().x(), 0);
    EXPECT_FALSE(widget->isSnapping()) << "a view at a side stays put";

    drag.press();
    drag.by(10000, 10000);
    EXPECT_EQ(widget->position(), QPointF(320, 420));
}

TEST_F(SharedWidgetsTest, DraggableInitialPositionCountsFromTheFarEdges) {
    struct Case {
        double x, y;
        QPointF expected;
    };
    const Case cases[] = {
        {-10, -20, {310, 400}},  // from the right and bottom
        {350, 10, {350, 10}},    // overlapping the right edge stays
        {450, 600, {320, 420}},  // past the edges: pulled back
        {-500, -700, {0, 0}},
    };
    for (const Case &c : cases) {
        DraggableWidget *widget = draggable(root, c.x, c.y);
        EXPECT_EQ(widget->position(), c.expected) << c.x;
        EXPECT_EQ(widget->floating()->pos(), c.expected.toPoint());
        delete widget;
    }
    DraggableWidget *widget = draggable(root, -10);
    widget->resize(500, 500);
    EXPECT_EQ(widget->position().x(), 410) << "a new size places it again";
    widget->setInitialPosition(20, 30);
    EXPECT_EQ(widget->position(), QPointF(20, 30));
}

// The image is drawn once and kept: what changes it must draw it again.
TEST_F(SharedWidgetsTest, AssetImageDrawsAgainWhenItsTintPathOrSizeChanges) {
    AssetImage image("assets/svg/app_logo.svg", QSizeF(40, 40), QColor(Qt::red));
    image.resize(40, 40);
    const auto opaqueColours = [&image] {
        QSet<QRgb> colours;
        const QImage shot = image.grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(shot.pixel(x, y)) == 255) colours.insert(shot.pixel(x, y) | 0xff000000);
        return colours;
    };
    // Fully covered pixels are the tint; edges blend with what is behind.
    ASSERT_TRUE(opaqueColours().contains(qRgb(255, 0, 0)));
    image.setTint(QColor(Qt::blue));
    EXPECT_TRUE(opaqueColours().contains(qRgb(0, 0, 255)));
    EXPECT_FALSE(opaqueColours().contains(qRgb(255, 0, 0)));

    const QImage logo = image.grab().toImage();
    image.setAssetPath("assets/svg/input_clear.svg");
    EXPECT_NE(image.grab().toImage(), logo);
    image.setAssetPath("assets/svg/app_logo.svg");
    EXPECT_EQ(image.grab().toImage(), logo);

    // Twice the side: about four times the covered pixels, not the small image in a corner.
    const auto covered = [](const QImage &shot) {
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) count += qAlpha(shot.pixel(x, y)) > 0;
        return count;
    };
    image.setImageSize(QSizeF(80, 80));
    image.resize(80, 80);
    EXPECT_GT(covered(image.grab().toImage()), 3 * covered(logo));
}

// Pages built again draw their pictures from what was drawn before; a drawing is kept for its
// asset, box, ratio and tint only.
TEST(OVAssetsRender, KeepsEachDrawingForItsAssetBoxRatioAndTint) {
    const QString logo = QStringLiteral("assets/svg/app_logo.svg");
    const QImage first = OVAssets::render(logo, QSizeF(40, 40), 1.0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(OVAssets::render(logo, QSizeF(40, 40), 1.0).cacheKey(), first.cacheKey());

    const QImage tinted = OVAssets::render(logo, QSizeF(40, 40), 1.0, QColor(Qt::red));
    const QImage otherTint = OVAssets::render(logo, QSizeF(40, 40), 1.0, QColor(Qt::blue));
    const QImage larger = OVAssets::render(logo, QSizeF(40.5, 40), 1.0);
    const QImage sharper = OVAssets::render(logo, QSizeF(40, 40), 2.0);
    const QImage other = OVAssets::render(QStringLiteral("assets/svg/input_clear.svg"), QSizeF(40, 40), 1.0);
    for (const QImage &image : {tinted, otherTint, larger, sharper, other}) EXPECT_NE(image.cacheKey(), first.cacheKey());
    EXPECT_NE(tinted, otherTint);
    EXPECT_NE(other, first);
    EXPECT_EQ(sharper.size(), QSize(80, 80));
    EXPECT_EQ(sharper.devicePixelRatio(), 2.0);
    // What a caller paints on its copy stays its own.
    QImage painted = OVAssets::render(logo, QSizeF(40, 40), 1.0);
    painted.fill(Qt::green);
    EXPECT_EQ(OVAssets::render(logo, QSizeF(40, 40), 1.0), first);
    EXPECT_NE(painted, first);
}

TEST(OVAssetsRender, APreparedDrawingIsKeptForTheRenderThatFollows) {
    const QString logo = QStringLiteral("assets/svg/app_logo.svg");
    const QSizeF box(37, 41);  // a box no other case draws
    EXPECT_FALSE(OVAssets::isKept(logo, box, 1.5));
    OVAssets::prepare(logo, box, 1.5).waitForFinished();
    EXPECT_TRUE(OVAssets::isKept(logo, box, 1.5));
    EXPECT_FALSE(OVAssets::isKept(logo, box, 1.0)) << "kept for its ratio only";
    const QImage drawn = OVAssets::render(logo, box, 1.5);
    EXPECT_EQ(drawn.size(), QSize(56, 62));
    EXPECT_EQ(drawn.devicePixelRatio(), 1.5);
}

// A page that paints before its prepared picture is done gets that drawing, not a second one of
// its own: with every worker busy, the render runs the waiting job itself.
TEST(OVAssetsRender, ARenderOfAPictureBeingPreparedTakesThatDrawing) {
    const QString logo = QStringLiteral("assets/svg/app_logo.svg");
    const QSizeF box(43, 47);  // a box no other case draws
    HeldWorkers held;
    const QFuture<void> preparing = OVAssets::prepare(logo, box, 1.0);
    const QFuture<void> again = OVAssets::prepare(logo, box, 1.0);
    EXPECT_FALSE(preparing.isFinished());

    const QImage drawn = OVAssets::render(logo, box, 1.0);
    EXPECT_TRUE(preparing.isFinished()) << "the render drew the picture a second time";
    EXPECT_TRUE(again.isFinished()) << "a second prepare started a second drawing";
    EXPECT_EQ(drawn.size(), QSize(43, 47));
    EXPECT_EQ(OVAssets::render(logo, box, 1.0).cacheKey(), drawn.cacheKey());
}

// A picture's own size, which pages size themselves by, is the same whether it is asked before
// or after a drawing of the picture, and again later.
TEST(OVAssetsNaturalSize, IsTheFilesOwnSizeBeforeOrAfterADrawing) {
    struct Case {
        QString asset;
        bool drawnFirst;
        QSizeF expected;
    };
    const QList<Case> cases{
        {QStringLiteral("assets/svg/input_clear.svg"), false, QSizeF(16, 16)},
        {QStringLiteral("assets/svg/app_logo.svg"), true, QSizeF(48, 48)},
        // A raster name served by the vector file of that name.
        {QStringLiteral("assets/imgs/arrow_left.png"), true, QSizeF(6, 12)},
        {QStringLiteral("assets/imgs/arrow_left.svg"), false, QSizeF(6, 12)},
        {QStringLiteral("assets/imgs/android_installed_package/default_pay.png"), true, QSizeF(198, 198)},
        {QStringLiteral("assets/svg/no_such_picture.svg"), false, QSizeF()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asset.toStdString());
        if (c.drawnFirst) {
            // Drawn into a box of other proportions: fitted, centred.
            const QImage drawn = OVAssets::render(c.asset, QSizeF(30, 12), 1.0);
            ASSERT_EQ(drawn.size(), QSize(30, 12));
            const double scale = std::min(30 / c.expected.width(), 12 / c.expected.height());
            const int left = qRound((30 - c.expected.width() * scale) / 2);
            EXPECT_EQ(qAlpha(drawn.pixel(left > 1 ? left - 1 : 0, 6)), 0) << "left of the fitted picture";
        }
        EXPECT_EQ(OVAssets::naturalSize(c.asset), c.expected);
        EXPECT_EQ(OVAssets::naturalSize(c.asset), c.expected);
    }
}

TEST_F(SharedWidgetsTest, ASpinnerTurnsOnlyWhileItIsOnScreen) {
    auto *behind = new QWidget(root);  // a page never shown
    auto *unseen = new LoadingSpinner(30, behind);
    EXPECT_FALSE(unseen->isTurning());

    auto *spinner = new LoadingSpinner(30, root);
    spinner->show();
    EXPECT_TRUE(spinner->isTurning());
    spinner->hide();
    EXPECT_FALSE(spinner->isTurning());
    spinner->show();
    EXPECT_TRUE(spinner->isTurning());

    root->showMinimized();
    EXPECT_FALSE(spinner->isTurning()) << "no frames while the window is minimised";
    root->showNormal();
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_FALSE(unseen->isTurning());
}

// A fade draws the widget once and blends that picture at each new opacity; a frame the widget
// asked for draws it again; fully shown it is drawn as it is, gone not at all.
TEST_F(SharedWidgetsTest, AFadeDrawsItsWidgetOnceAndBlendsItAtEachOpacity) {
    QWidget *page = whitePage();
    PaintedBlock *block = nullptr;
    FadeEffect *fade = fadingBlock(page, QRect(20, 20, 60, 60), &block);
    page->show();
    QCoreApplication::processEvents();

    const auto greyAfter = [&](std::optional<double> opacity) {
        if (opacity) fade->setOpacity(*opacity);
        return greyAt(page, {50, 50});
    };
    struct Step {
        std::optional<double> opacity;
        bool asked;  // the block asked to be drawn again before the frame
        int grey;
        std::optional<int> paints;  // fully shown, Qt may draw it from a picture of its own
    };
    const Step steps[] = {
        {0.5, false, 127, 1}, {0.25, false, 191, 1}, {0.75, false, 63, 1},
        {std::nullopt, true, 63, 2}, {0.5, false, 127, 2},
        {1.0, false, 0, std::nullopt}, {0.0, false, 255, std::nullopt},
    };
    block->paints = 0;
    const uchar *memory = nullptr;
    for (const Step &step : steps) {
        if (step.asked) block->update();
        const int grey = greyAfter(step.opacity);
        EXPECT_NEAR(grey, step.grey, 2) << "opacity " << step.opacity.value_or(-1);
        if (!step.paints) continue;
        EXPECT_EQ(block->paints, *step.paints) << "opacity " << step.opacity.value_or(-1);
        // Drawn again, the widget goes into the memory it was drawn into before.
        if (!memory) memory = fade->picture().constBits();
        EXPECT_EQ(fade->picture().constBits(), memory) << "opacity " << step.opacity.value_or(-1);
    }
    EXPECT_TRUE(fade->picture().isNull()) << "nothing kept once the fade is over";
}

// A fade that begins takes the memory made ready beforehand, or the memory an ended fade left,
// instead of new memory the size of its widget; unused, the memory left goes after a while.
TEST_F(SharedWidgetsTest, AFadeTakesTheMemoryMadeReadyOrLeftByAnEndedFade) {
    ScopedShared<Clock, FakeClock> clock;
    QWidget *page = whitePage();
    page->show();
    const QSize size(37, 23);  // a size no other case fades
    const auto fadeOf = [&] { return fadingBlock(page, QRect(QPoint(0, 0), size)); };
    const auto frameAt = [&](FadeEffect *fade, double opacity) {
        fade->setOpacity(opacity);
        (void)greyAt(page, {0, 0});
    };

    QFuture<void> ready = FadeEffect::preparePicture(size, 1.0);
    ASSERT_TRUE(waitUntil([&] { return ready.isFinished(); }));
    ASSERT_EQ(FadeEffect::spareForNextFade().size(), size);
    const uchar *prepared = FadeEffect::spareForNextFade().constBits();

    FadeEffect *first = fadeOf();
    frameAt(first, 0.5);
    EXPECT_EQ(first->picture().constBits(), prepared);
    EXPECT_TRUE(FadeEffect::spareForNextFade().isNull()) << "taken, not shared";
    frameAt(first, 1.0);
    EXPECT_TRUE(first->picture().isNull());
    EXPECT_EQ(FadeEffect::spareForNextFade().constBits(), prepared) << "left for the next fade";

    FadeEffect *second = fadeOf();
    frameAt(second, 0.5);
    EXPECT_EQ(second->picture().constBits(), prepared);
    delete second;  // a fade cut short leaves it too
    EXPECT_EQ(FadeEffect::spareForNextFade().constBits(), prepared);
    // With no fade for a while, it is handed back.
    clock->advance(std::chrono::minutes(1));
    EXPECT_TRUE(FadeEffect::spareForNextFade().isNull());
}

// Moved while it fades (a page sliding in), the widget is drawn again where it now is.
TEST_F(SharedWidgetsTest, AWidgetMovedWhileItFadesIsDrawnWhereItIs) {
    QWidget *page = whitePage();
    PaintedBlock *block = nullptr;
    FadeEffect *fade = fadingBlock(page, QRect(0, 0, 40, 40), &block);
    page->show();
    fade->setOpacity(0.5);
    EXPECT_NEAR(greyAt(page, {20, 20}), 127, 2);
    EXPECT_EQ(greyAt(page, {70, 70}), 255);
    block->move(50, 50);
    EXPECT_EQ(greyAt(page, {20, 20}), 255);
    EXPECT_NEAR(greyAt(page, {70, 70}), 127, 2);
}

// A scrolling text of any length is drawn a window at a time: memory does not grow with the
// text, and the text shows at every moment while it moves on past the window drawn first.
TEST_F(SharedWidgetsTest, AMarqueeDrawsALongTextAWindowAtATime) {
    auto *marquee = new MarqueeText(root);
    marquee->setBackdrop(Qt::white);
    marquee->setTextStyle(Qt::black, 14, 400);
    marquee->setGeometry(0, 0, 60, 30);
    marquee->show();
    const qint64 before = liveHeapBytes();
    marquee->setText(QString(200000, u'x'));
    marquee->repaint();
    EXPECT_LT(liveHeapBytes() - before, 32 * 1024 * 1024) << "a text ten thousand windows long";
    const auto inked = [marquee] {
        const QImage shot = marquee->grab().toImage();
        int dark = 0;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y) dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    };
    // Past two widths: the window drawn first is left behind.
    for (double until = marquee->offset() + 160; marquee->offset() < until;) {
        const double from = marquee->offset();
        ASSERT_TRUE(waitUntil([&] { return marquee->offset() >= from + 40; }, 10000));
        EXPECT_GT(inked(), 30) << "at " << marquee->offset();
    }
}
