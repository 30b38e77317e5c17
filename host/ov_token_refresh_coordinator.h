#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ov::host {

// Lets one session-token renewal run at a time: callers that arrive while one runs share its
// outcome, and after a renewal without a token no new one starts for the cool-down. Lives on
// the main thread, where all its callers run, so its state needs no lock.
class OVTokenRefreshCoordinator {
public:
    using Token = std::optional<QString>;
    // Supplied by the caller; a plain function that returns the renewal's task.
    using Operation = std::function<QCoro::Task<Token>()>;

    static constexpr std::chrono::milliseconds kDefaultCooldown = std::chrono::seconds(30);

    // The cool-down is measured on Clock::shared()'s monotonic time.
    explicit OVTokenRefreshCoordinator(std::chrono::milliseconds cooldown = kDefaultCooldown);

    // The process's one coordinator; created on first use, never destroyed.
    static OVTokenRefreshCoordinator &shared();

    QCoro::Task<Token> refresh(Operation operation);

    bool refreshing() const { return inFlight_ != nullptr; }
    // Callers sharing the renewal under way, its starter included; 0 when none runs.
    int callers() const { return inFlight_ ? 1 + int(inFlight_->waiters.size()) : 0; }

private:
    struct Flight {
        std::optional<Token> outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Join {
        Flight *flight;  // kept alive by the joining caller
        bool await_ready() const noexcept { return flight->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        Token await_resume() const { return *flight->outcome; }
    };
    // g++ 12 destroys a temporary awaiter twice.
    static_assert(std::is_trivially_destructible_v<Join>);

    std::chrono::milliseconds cooldown_;
    std::shared_ptr<Flight> inFlight_;
    std::optional<std::chrono::milliseconds> lastFailure_;
};

}  // namespace ov::host
