#include <QCoroTimer>
#include <QTimer>

#include <stdexcept>

#include <gtest/gtest.h>

#include "orvane/utils/detached.h"
#include "tests/support/test_util.h"

namespace {

QCoro::Task<int> finishLater(int *steps) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    ++*steps;
    co_return 1;
}

QCoro::Task<void> failLater(int *steps) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    ++*steps;
    throw std::runtime_error("boom");
}

}  // namespace

TEST(StartDetached, RunsToTheEndWithoutBeingAwaited) {
    int steps = 0;
    ov::startDetached(finishLater(&steps));
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(ov::test::waitUntil([&] { return steps == 1; }));
}

TEST(StartDetached, SwallowsAnExceptionOfTheTask) {
    int steps = 0;
    ov::startDetached(failLater(&steps), "failing work");
    // The exception surfaces in the turn that counted the step, and is dropped there: the
    // program goes on.
    EXPECT_TRUE(ov::test::waitUntil([&] { return steps == 1; }));
}
