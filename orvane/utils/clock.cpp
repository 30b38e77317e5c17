/*
 * Supplies wall time, steady time and timers through one shared instance that can be swapped.
 */
#include "orvane/utils/clock.h"

#include <QTimer>

namespace ov {

namespace {

std::unique_ptr<Clock> &installed() {
    static std::unique_ptr<Clock> clock;
    return clock;
}

}  // namespace

std::chrono::milliseconds Clock::sinceEpoch() const { return std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()); }

// Counts from the steady clock's own epoch, so only the difference between two readings is
// meaningful.
std::chrono::milliseconds Clock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Qt drops the shot if `context` is destroyed first.
void Clock::schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) {
    QTimer::singleShot(delay, context, std::move(fire));
}

std::unique_ptr<OneShotTimer> Clock::makeTimer() { return std::make_unique<QtOneShotTimer>(); }

Clock &Clock::shared() {
    static Clock system;
    return installed() ? *installed() : system;
}

// Returns null when nothing was installed; passing null makes shared() fall back to the built-in
// clock.
std::unique_ptr<Clock> Clock::replaceShared(std::unique_ptr<Clock> clock) { return std::exchange(installed(), std::move(clock)); }

}  // namespace ov
