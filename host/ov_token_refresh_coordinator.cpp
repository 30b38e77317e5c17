#include "ov_token_refresh_coordinator.h"

namespace ov::host {

OVTokenRefreshCoordinator::OVTokenRefreshCoordinator(std::chrono::nanoseconds cooldown, Clock clock)
    : cooldown_(cooldown), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
}

OVTokenRefreshCoordinator &OVTokenRefreshCoordinator::shared() {
    static auto *instance = new OVTokenRefreshCoordinator;  // lives until the process ends
    return *instance;
}

QCoro::Task<OVTokenRefreshCoordinator::Token> OVTokenRefreshCoordinator::refresh(Operation operation) {
    if (inFlight_) {
        // Joined callers only wait: the starter alone updates the state.
        const std::shared_ptr<Flight> joined = inFlight_;
        const Token outcome = co_await Join{joined.get()};
        co_return outcome;
    }
    if (lastFailure_ && clock_() - *lastFailure_ < cooldown_) co_return std::nullopt;

    auto flight = std::make_shared<Flight>();
    inFlight_ = flight;
    auto running = operation();
    const Token token = co_await running;

    inFlight_.reset();
    if (token)
        lastFailure_.reset();
    else
        lastFailure_ = clock_();
    flight->outcome = token;
    for (std::coroutine_handle<> waiter : std::exchange(flight->waiters, {})) waiter.resume();
    co_return token;
}

}  // namespace ov::host
