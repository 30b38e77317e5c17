/*
 * The first caller of refresh runs the operation and keeps its result in a shared flight; callers
 * that join suspend on that flight and are resumed from the starter's coroutine, before the
 * starter's own caller gets the token.
 */
#include "ov_token_refresh_coordinator.h"

#include "engine/clock.h"

namespace ov::host {

OVTokenRefreshCoordinator::OVTokenRefreshCoordinator(std::chrono::milliseconds cooldown) : cooldown_(cooldown) {}

OVTokenRefreshCoordinator &OVTokenRefreshCoordinator::shared() {
    static auto *instance = new OVTokenRefreshCoordinator;  // lives until the process ends
    return *instance;
}

QCoro::Task<OVTokenRefreshCoordinator::Token> OVTokenRefreshCoordinator::refresh(Operation operation) {
    if (inFlight_) {
        // Joined callers only wait: the starter alone updates the state.
        const std::shared_ptr<Flight> joined = inFlight_;
        // The local pointer keeps the flight alive here, because the starter resets inFlight_
        // before it resumes the waiters.
        const Token outcome = co_await Join{joined.get()};
        co_return outcome;
    }
    if (lastFailure_ && Clock::shared().monotonic() - *lastFailure_ < cooldown_) co_return std::nullopt;

    auto flight = std::make_shared<Flight>();
    inFlight_ = flight;
    auto running = operation();
    const Token token = co_await running;

    // Cleared before the waiters resume, so one that calls refresh again cannot join a finished
    // flight.
    inFlight_.reset();
    if (token)
        lastFailure_.reset();
    else
        lastFailure_ = Clock::shared().monotonic();
    flight->outcome = token;
    for (std::coroutine_handle<> waiter : std::exchange(flight->waiters, {})) waiter.resume();
    co_return token;
}

}  // namespace ov::host
