#pragma once

#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/utils/wake_signal.h"

namespace ov {

// The result an object ends with, held apart from the object: whoever waits keeps a copy, so the
// wait ends when the object settles it, and also when the object is destroyed first (its
// destructor settles it with nothing). Only the first settling counts. UI thread only.
class OnceResult {
public:
    OnceResult() : state_(std::make_shared<State>()) {}

    void settle(const QVariant &value) {
        if (state_->wake.isFired()) return;
        state_->value = value;
        state_->wake.fire();
    }

    // Completes with the settled value, from the event loop.
    static QCoro::Task<QVariant> wait(OnceResult result) {
        co_await WakeSignal::wait(std::shared_ptr<WakeSignal>(result.state_, &result.state_->wake));
        co_return result.state_->value;
    }

private:
    struct State {
        WakeSignal wake;
        QVariant value;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ov
