#include "engine/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>

namespace ov {

namespace {

std::unique_ptr<Clock> &installed() {
    static std::unique_ptr<Clock> clock;
    return clock;
}

// Resumes its coroutine when the clock's delay is over. Named where it is awaited, never a
// temporary of the co_await expression.
struct ClockWake {
    Clock &clock;
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // A schedule, not a timer of the frame's own: what the coroutine does once resumed (end,
        // and with it free its locals) must not free the timer that is firing.
        clock.schedule(delay, QCoreApplication::instance(), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

std::chrono::milliseconds Clock::sinceEpoch() const { return std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()); }

std::chrono::milliseconds Clock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void Clock::schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) {
    // A precise timer: a delay is a minimum; a coarse one may end 5 % early.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fire));
}

std::unique_ptr<OneShotTimer> Clock::makeTimer() { return std::make_unique<QtOneShotTimer>(); }

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    ClockWake wake{*this, delay};
    co_await wake;
}

Clock &Clock::shared() {
    static Clock system;
    return installed() ? *installed() : system;
}

ClockTimer::~ClockTimer() { stop(); }

void ClockTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    stop();
    auto *pending = new QObject;
    pending_ = pending;
    // Runs only while `pending` lives, so only while this timer does and this start is its last.
    Clock::shared().schedule(delay, pending, [this, pending, fire = std::move(fire)] {
        pending_ = nullptr;
        pending->deleteLater();  // not inside its own call
        fire();                  // may start this timer again, or end it
    });
}

void ClockTimer::stop() { delete std::exchange(pending_, nullptr); }

std::unique_ptr<Clock> Clock::replaceShared(std::unique_ptr<Clock> clock) { return std::exchange(installed(), std::move(clock)); }

}  // namespace ov
