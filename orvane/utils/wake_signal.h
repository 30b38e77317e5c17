#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

namespace ov {

// Wakes one waiting coroutine once. QCoro resumes a signal's awaiter from the event loop, so a
// signal that fires again before that would resume it twice; this one fires at most once, and a
// waiter that comes after the firing goes on at once. Each waiter keeps its own, shared with
// whoever wakes it.
class WakeSignal : public QObject {
    Q_OBJECT
public:
    void fire() {
        if (fired_) return;
        fired_ = true;
        emit woken();
    }
    bool isFired() const { return fired_; }

    // Completes once `wake` has fired.
    static QCoro::Task<void> wait(std::shared_ptr<WakeSignal> wake) {
        if (wake->isFired()) co_return;
        auto woken = qCoro(wake.get(), &WakeSignal::woken);
        co_await woken;
    }

signals:
    void woken();

private:
    bool fired_ = false;
};

}  // namespace ov
