#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/engine_export.h"
#include "engine/one_shot_timer.h"

namespace ov {

// The process's time, the App's and the host's: the wall clock, a monotonic clock and timers.
// Code that reads the time or waits asks Clock::shared(); tests install a FakeClock
// (tests/support/fake_clock.h) they move by hand. UI thread only.
class OV_ENGINE_EXPORT Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time since the epoch; jumps when the user sets the clock.
    virtual std::chrono::milliseconds sinceEpoch() const;
    // A monotonic time for measuring intervals; its zero means nothing.
    virtual std::chrono::milliseconds monotonic() const;
    // Runs `fire` once after `delay` unless `context` is gone by then.
    virtual void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire);
    // A timer of this clock, for one pending callback that can be stopped or replaced.
    virtual std::unique_ptr<OneShotTimer> makeTimer();

    // Ends after `delay` of this clock. The caller checks its own object is still there after it.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    QDateTime currentDateTime() const { return QDateTime::fromMSecsSinceEpoch(sinceEpoch().count()); }

    // The process-wide clock: the system's until replaceShared installs another.
    static Clock &shared();
    // Installs `clock` (none = the system's again); returns the one it replaced.
    static std::unique_ptr<Clock> replaceShared(std::unique_ptr<Clock> clock);
};

// A one-shot timer on the clock shared when it starts, not when it was made: for an object made
// before a test installs its clock, or living on after it (a process-wide service). UI thread only.
class OV_ENGINE_EXPORT ClockTimer final : public OneShotTimer {
public:
    ClockTimer() = default;
    ~ClockTimer() override;
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop() override;
    bool isActive() const override { return pending_ != nullptr; }

private:
    // The context of the pending callback: its end cancels the callback on either clock.
    QObject *pending_ = nullptr;
};

}  // namespace ov
