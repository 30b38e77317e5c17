#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace ov::test {

// Starts `task` and keeps its result for the test to wait on.
template <typename T>
std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> { *o = co_await std::move(t); }(
        std::move(task), out);
    return out;
}

// Starts `task`; the flag turns true once it has ended.
inline std::shared_ptr<bool> launch(QCoro::Task<void> task) {
    auto ended = std::make_shared<bool>(false);
    [](QCoro::Task<void> t, std::shared_ptr<bool> e) -> QCoro::Task<void> {
        co_await std::move(t);
        *e = true;
    }(std::move(task), ended);
    return ended;
}

}  // namespace ov::test
