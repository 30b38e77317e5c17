#pragma once

#include <coroutine>

namespace ov {

// `co_await AfterPendingPaints{}` resumes once every event posted so far has been handled, a
// window's pending repaint included: Qt posts repaints at low priority, and this resumption is
// posted at the same priority, behind them. Work that may wait for a first frame goes after it.
struct AfterPendingPaints {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

}  // namespace ov
