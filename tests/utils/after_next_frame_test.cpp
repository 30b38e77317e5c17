#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

#include "orvane/utils/after_next_frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/painted_block.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

using namespace std::chrono_literals;
using ov::AfterNextFrame;
using ov::test::waitUntil;

namespace {

// Waits for the next frame of `window`, then runs `then`.
QCoro::Task<void> waitOn(QWidget *window, std::chrono::milliseconds limit, std::function<void()> then) {
    co_await AfterNextFrame{window, limit};
    then();
}

// Shows `window` and lets it draw its first frame.
bool shownAndDrawn(QWidget &window) {
    window.resize(300, 200);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

// A page just shown (its layout and first repaint still to be posted) is drawn before the wait
// ends, and the wait ends in a turn of its own, not in the call.
TEST(AfterNextFrame, EndsAfterTheWindowDrewThePageJustShown) {
    QWidget window;
    ASSERT_TRUE(shownAndDrawn(window));

    auto *page = new ov::test::PaintedBlock(&window);
    page->setGeometry(window.rect());
    page->show();
    int paintsAtEnd = -1;
    auto waiting = waitOn(&window, 5s, [&] { paintsAtEnd = page->paints; });
    EXPECT_EQ(paintsAtEnd, -1);
    ASSERT_TRUE(waitUntil([&] { return paintsAtEnd >= 0; }, 3000));
    EXPECT_GE(paintsAtEnd, 1);
}

// No frame: the wait ends on its limit; a hidden window or one that goes ends it sooner.
TEST(AfterNextFrame, EndsOnItsLimitWhenNoFrameComesAndWithTheWindow) {
    QWidget window;
    ASSERT_TRUE(shownAndDrawn(window));

    bool ended = false;
    {
        ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> time;
        auto idle = waitOn(&window, 120ms, [&] { ended = true; });
        time->advance(119ms);
        EXPECT_FALSE(ended);
        time->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return ended; }, 3000));
    }

    ended = false;
    QWidget hidden;
    auto unseen = waitOn(&hidden, 10s, [&] { ended = true; });
    EXPECT_TRUE(ended) << "a window that is not shown has no frame to wait for";

    ended = false;
    auto *going = new QWidget;
    ASSERT_TRUE(shownAndDrawn(*going));
    QElapsedTimer clock;
    clock.start();
    auto gone = waitOn(going, 10s, [&] { ended = true; });
    delete going;
    ASSERT_TRUE(waitUntil([&] { return ended; }, 3000));
    EXPECT_LT(clock.elapsed(), 3000);
}
