#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "engine/clock.h"
#include "tests/support/test_util.h"

namespace ov::test {

// A clock the test moves by hand: nothing it schedules runs until advance() passes its time.
// Install it for the whole App with ScopedShared<Clock, FakeClock>, or hand its timers to one
// object. Timers it made may outlive it; they then do nothing.
class FakeClock : public Clock {
public:
    using ms = std::chrono::milliseconds;

    explicit FakeClock(int settleMs = 0) : settleMs(settleMs) {}

    // Wall-clock time at the start of the monotonic count.
    ms epochAtStart{1'700'000'000'000};
    // Real milliseconds to let the event loop run after each callback fired (a request it
    // started answers from a loopback stand-in); 0 only handles what is already queued.
    int settleMs;

    ms sinceEpoch() const override { return epochAtStart + state_->now; }
    ms monotonic() const override { return state_->now; }
    void schedule(ms delay, QObject *context, std::function<void()> fire) override {
        add(0, delay, QPointer<QObject>(context), context != nullptr, std::move(fire));
    }
    std::unique_ptr<OneShotTimer> makeTimer() override { return std::make_unique<Timer>(state_, ++state_->lastTimer); }

    ms now() const { return state_->now; }
    // Every delay asked for, of schedules and timers, in the order asked.
    const QList<ms> &delays() const { return state_->delays; }
    int pendingCount() const {
        prune();
        return int(state_->pending.size());
    }
    // The delay each pending callback was asked with, in the order asked.
    QList<ms> pendingDelays() const {
        prune();
        QList<ms> out;
        for (const Pending &p : state_->pending) out << p.delay;
        return out;
    }
    // When the earliest pending callback falls due; none when nothing is pending.
    std::optional<ms> nextDue() const {
        prune();
        if (state_->pending.isEmpty()) return std::nullopt;
        return earliest();
    }
    // Sets the wall clock (a jump: nothing fires).
    void setSinceEpoch(ms time) { epochAtStart = time - state_->now; }

    // Moves the time on by `by`, firing what falls due on the way in the order of its time (and
    // what that schedules, when it falls due before the end).
    void advance(ms by) { advanceTo(state_->now + by); }
    void advanceTo(ms to) {
        while (true) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < state_->pending.size(); ++i)
                if (state_->pending[i].due <= to && (next < 0 || state_->pending[i].due < state_->pending[next].due)) next = i;
            if (next < 0) break;
            Pending due = state_->pending.takeAt(next);
            state_->now = std::max(state_->now, due.due);
            if (!due.hasContext || due.context) due.fire();
            settle();
        }
        state_->now = std::max(state_->now, to);
        settle();
    }
    // Fires the earliest pending callback now, whatever its time.
    bool fireNext() {
        prune();
        if (state_->pending.isEmpty()) return false;
        advanceTo(std::max(state_->now, earliest()));
        return true;
    }
    // Runs the event loop until `done` holds, moving the time on to each pending callback as it
    // is asked for: the outcome of work that pauses on this clock on its way. False when `done`
    // still fails after `timeoutMs` of real time with nothing pending.
    bool runUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
        while (!done()) {
            if (!waitUntil([&] { return done() || pendingCount() > 0; }, timeoutMs)) return false;
            if (!done()) fireNext();
        }
        return true;
    }

private:
    struct Pending {
        ms delay;
        ms due;
        quint64 timer;  // 0 for schedule()
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fire;
    };
    struct State {
        ms now{0};
        QList<Pending> pending;
        QList<ms> delays;
        quint64 lastTimer = 0;
    };

    class Timer : public OneShotTimer {
    public:
        Timer(std::weak_ptr<State> state, quint64 id) : state_(std::move(state)), id_(id) {}
        ~Timer() override { stop(); }
        void start(ms delay, std::function<void()> fire) override {
            auto state = state_.lock();
            if (!state) return;
            stop();
            state->delays << delay;
            state->pending.append({delay, state->now + delay, id_, {}, false, std::move(fire)});
        }
        void stop() override {
            if (auto state = state_.lock())
                state->pending.removeIf([this](const Pending &p) { return p.timer == id_; });
        }
        bool isActive() const override {
            auto state = state_.lock();
            return state && std::any_of(state->pending.begin(), state->pending.end(), [this](const Pending &p) { return p.timer == id_; });
        }

    private:
        std::weak_ptr<State> state_;
        quint64 id_;
    };

    void add(quint64 timer, ms delay, QPointer<QObject> context, bool hasContext, std::function<void()> fire) {
        state_->delays << delay;
        state_->pending.append({delay, state_->now + delay, timer, std::move(context), hasContext, std::move(fire)});
    }
    // Drops what waits for a context that is gone: it would never fire.
    void prune() const {
        state_->pending.removeIf([](const Pending &p) { return p.hasContext && !p.context; });
    }
    ms earliest() const {
        ms first = state_->pending.first().due;
        for (const Pending &p : state_->pending) first = std::min(first, p.due);
        return first;
    }
    void settle() const {
        if (settleMs > 0) spin(settleMs);
        else QCoreApplication::processEvents();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ov::test
