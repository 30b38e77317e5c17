#pragma once

#include <QWidget>

#include <chrono>
#include <coroutine>
#include <type_traits>

namespace ov {

// `co_await AfterNextFrame{window}` resumes once `window` has drawn its next frame (the repaint a
// new page asked for), in a turn of its own, or after `limit` when no frame comes (a hidden or
// minimised window). Work that may hold the UI thread goes after the first frame of a page.
// Awaited where it is made: the wait itself follows the window, and ends when it goes.
struct AfterNextFrame {
    QWidget *window = nullptr;
    std::chrono::milliseconds limit{250};

    bool await_ready() const noexcept { return !window || !window->isVisible(); }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
// g++ 12 destroys a temporary awaiter twice.
static_assert(std::is_trivially_destructible_v<AfterNextFrame>);

}  // namespace ov
