#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace ov {

// One pending callback after a delay. Behind an interface so tests drive the time by hand.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Replaces any pending callback.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The event loop's timer.
class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);  // a delay is a minimum; a coarse one may end 5 % early
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may start the timer again.
            std::function<void()> fire = std::move(fire_);
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(delay);
    }
    void stop() override {
        timer_.stop();
        fire_ = nullptr;
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace ov
