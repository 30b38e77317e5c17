#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "orvane/utils/one_shot_timer.h"
#include "tests/support/test_util.h"

namespace ov::test {

// Time the test moves by hand: one pending callback, fired when its time has come.
struct FakeTime {
    std::chrono::milliseconds now{0};
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    std::optional<Pending> pending;

    // Moves to `to`, firing what falls due on the way (and what that schedules).
    void advanceTo(std::chrono::milliseconds to) {
        while (pending && pending->due <= to) {
            now = pending->due;
            std::function<void()> fire = std::move(pending->fire);
            pending.reset();
            fire();
            spin(5);  // the attempt it started runs to its end
        }
        now = to;
    }
};

class FakeTimer : public OneShotTimer {
public:
    explicit FakeTimer(FakeTime *time) : time_(time) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        time_->pending = FakeTime::Pending{time_->now + delay, std::move(fire)};
    }
    void stop() override { time_->pending.reset(); }
    bool isActive() const override { return time_->pending.has_value(); }

private:
    FakeTime *time_;
};

}  // namespace ov::test
