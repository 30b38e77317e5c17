/*
 * Works the Smart/Global slider on a laid-out node list page with taps, drags and mouse events,
 * then checks the slider, the page state and the counters of the fake services. Index 0 is Smart
 * on the left and 1 is Global on the right; distances are given in T, the thumb width, and the
 * thumb travels from 0 to T. Applying Global can first raise a notice whose answer is scripted in
 * confirmAnswers. Answers and thumb movement may arrive later, so many checks wait.
 */
#include <QMouseEvent>

#include "page_fixture.h"
#include "orvane/utils/prefs.h"

using namespace ov;
using namespace ov::test;

namespace {

class ModeSlider : public NodeListPageTest {
protected:
    void SetUp() override {
        NodeListPageTest::SetUp();
        // In the window's 551 width the pill's W is 481 and T is 140.5.
        window = std::make_unique<QWidget>();
        // The page is placed at x = 70 with a width of 481, which fills the window exactly: 70 +
        // 481 = 551.
        window->resize(551, 600);
        open();
        page->setParent(window.get());
        page->setGeometry(70, 0, 481, 600);
        window->show();
        ASSERT_TRUE(waitSettled());
        slider = page->slider();
    }
    void TearDown() override {
        // The page is a child of the window, which would delete it as well. Deleting it first and
        // clearing the pointer leaves no stale page for the base's TearDown.
        delete page;
        page = nullptr;
        window.reset();
        NodeListPageTest::TearDown();
    }
    double t() const { return slider->thumbWidth(); }

    std::unique_ptr<QWidget> window;
    SliderSwitch *slider = nullptr;
};

// One drag: the mode it starts from, how far it goes, where the thumb should be while held, and
// which mode and notice the release should bring.
struct DragCase {
    const char *name;
    int from;
    double by;  // in thumb widths
    // Also in thumb widths, measured before the release and already limited to the range 0 to 1.
    double left;
    int index;
    bool asks;
};

class SliderDrag : public ModeSlider, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SliderDrag, ReleaseAppliesTheModeUnderTheThumb) {
    const DragCase &c = GetParam();
    ASSERT_DOUBLE_EQ(t(), 140.5);
    services->confirmAnswers = {GlobalSwitchAnswer::Switch};
    if (c.from == 1) {
        // The stored preference silences the notice during this preparation, so the scripted
        // answer and the count of notices are left for the drag itself.
        QCoro::waitFor(SpUtil::putBool(prefs::noGlobalSwitchTips.key(), true));
        slider->tapSegment(1);
        ASSERT_TRUE(waitUntil([&] { return services->selections == 1; }));
        // The notice must be able to appear again, and the selection made while preparing must not
        // count as the one from the release.
        QCoro::waitFor(SpUtil::remove(prefs::noGlobalSwitchTips.key()));
        services->selections = 0;
    }
    slider->dragBy(c.by * t());
    EXPECT_TRUE(slider->isDragging());
    // The offset is start plus distance, cut off at the ends: 1 - 0.7 gives 0.3, while 0 + 1.7
    // stops at 1 and 0 - 0.5 stays at 0.
    EXPECT_NEAR(slider->leftOffset(), c.left * t(), 1e-9);
    slider->release();
    waitUntil([&] { return services->selections == 1; });
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(slider->index(), c.index);
    EXPECT_EQ(live->state().modeIndex(), c.index);
    // A release on Global asks even when Global was already the mode, as in the row that drags
    // right from it.
    EXPECT_EQ(services->confirmsAsked, c.asks ? 1 : 0);
    EXPECT_EQ(services->selections, 1) << "a release applies the mode, even the same one";
}

// The final function names each test after its row, so row names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SliderDrag,
    ::testing::Values(DragCase{"JustPastHalfOpensTheGlobalNotice", 0, 0.6, 0.6, 1, true},
                      DragCase{"JustShortOfHalfStaysSmart", 0, 0.4, 0.4, 0, false},
                      DragCase{"LeftFromSmartDoesNotMove", 0, -0.5, 0, 0, false},
                      DragCase{"PastTheEndStopsThere", 0, 1.7, 1, 1, true},
                      DragCase{"RightFromGlobalDoesNotMove", 1, 0.3, 1, 1, true},
                      DragCase{"BackFromGlobalPastHalf", 1, -0.7, 0.3, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModeSlider, CancellingTheGlobalNoticeAfterADragPutsTheThumbBackOnSmart) {
    services->confirmAnswers = {GlobalSwitchAnswer::Cancel};
    // A real drag of 0.6·T with the mouse.
    const QPointF start(slider->pillLeft() + t() / 2, slider->height() / 2.0);
    // The button that caused the event and the buttons still held are separate arguments: on
    // release the left button is the cause, but none is held any more.
    const auto send = [this](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Each position is measured from the start, so the steps do not add up rounding errors. The
    // last one lies 0.6 · 140.5 = 84.3 pixels to the right, past half a thumb width.
    for (int step = 1; step <= 6; ++step) send(QEvent::MouseMove, start + QPointF(step * 0.1 * t(), 0), Qt::LeftButton);
    EXPECT_NEAR(slider->leftOffset(), 0.6 * t(), 1e-6);
    send(QEvent::MouseButtonRelease, start + QPointF(0.6 * t(), 0), Qt::NoButton);
    waitUntil([&] { return services->confirmsAsked == 1; });
    EXPECT_EQ(services->confirmsAsked, 1);
    EXPECT_EQ(slider->index(), 0);
    EXPECT_EQ(live->state().modeIndex(), 0);
    EXPECT_EQ(services->selections, 0);
    // The thumb may still be travelling back when the index already reads 0, so its position is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return slider->thumbPosition() == 0; }, 1000));
}

TEST_F(ModeSlider, ATapOnTheSelectedSideDoesNothingAndTheOtherSideSwitches) {
    slider->tapSegment(0);
    EXPECT_EQ(services->selections, 0);
    services->confirmAnswers = {GlobalSwitchAnswer::SwitchAndStopAsking};
    // 1.5 · T is the middle of the right half, 210.75 pixels from the left end of the pill.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPointF(slider->pillLeft() + 1.5 * t(), slider->height() / 2.0).toPoint());
    waitUntil([&] { return slider->index() == 1; });
    // The other side's selection is the only one: the first tap made none.
    ASSERT_TRUE(waitUntil([&] { return services->selections >= 1; }));
    EXPECT_EQ(services->selections, 1);
    EXPECT_EQ(services->confirmsAsked, 1);
    EXPECT_EQ(slider->index(), 1);
    EXPECT_EQ(manager.curMode(), ConnectMode::global);
    ASSERT_TRUE(waitUntil([&] { return slider->thumbPosition() == t(); }, 1000));
}

TEST_F(ModeSlider, SignedOutTapsAndReleasesChangeNothing) {
    services->signedIn = false;
    slider->tapSegment(1);
    slider->dragBy(0.8 * t());
    slider->release();
    // One sign-in comes from the tap and one from the release; the drag by itself opens none.
    waitUntil([&] { return services->signInsOpened == 2; });
    EXPECT_EQ(services->signInsOpened, 2);
    EXPECT_EQ(slider->index(), 0);
    EXPECT_EQ(live->state().modeIndex(), 0);
    EXPECT_EQ(services->selections, 0);
}

// After a restart with Global stored the page is built before it has its place in the window:
// the thumb must still sit on the right half of the track, not past its end.
class StoredGlobal : public NodeListPageTest {};

TEST_F(StoredGlobal, TheThumbStartsOnTheRightHalfOfTheTrack) {
    // The manager and the page state are both set before the page is made, so it starts on Global
    // and is not switched to it.
    manager.setCurMode(ConnectMode::global);
    live->state().setModeIndex(1);
    auto window = std::make_unique<QWidget>();
    window->resize(551, 600);
    page = new NodeListPage;  // as the page registry builds it: no parent yet
    page->setParent(window.get());
    page->setGeometry(70, 0, 481, 600);
    window->show();
    ASSERT_TRUE(waitSettled());
    SliderSwitch *slider = page->slider();
    const double t = slider->thumbWidth();
    ASSERT_DOUBLE_EQ(t, 140.5);
    EXPECT_EQ(slider->index(), 1);
    EXPECT_DOUBLE_EQ(slider->thumbPosition(), t);
    EXPECT_DOUBLE_EQ(slider->leftOffset(), t);
    // The right edge of the thumb is T + T = 281 pixels from the left end, exactly the end of the
    // track.
    EXPECT_LE(slider->pillLeft() + slider->thumbPosition() + t, slider->pillLeft() + 2 * t) << "inside the track";
    // A tap on Smart moves it back to the left end.
    services->confirmAnswers = {GlobalSwitchAnswer::SwitchAndStopAsking};
    slider->tapSegment(0);
    ASSERT_TRUE(waitUntil([&] { return slider->thumbPosition() == 0; }, 1000));
    // Deleted while its parent window still exists, and cleared so that TearDown finds no stale
    // pointer.
    delete page;
    page = nullptr;
}

}  // namespace
