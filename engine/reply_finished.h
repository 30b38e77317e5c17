#pragma once

#include <QNetworkReply>

#include <coroutine>
#include <type_traits>

#include "engine_export.h"

namespace ov::engine {

// Awaits a network reply's end. Awaiting the reply itself waits for its `finished` signal, which
// never comes when the reply is destroyed unfinished (its manager went with its owner), and
// whoever waits then waits for ever. This wait also ends then: it resumes from the event loop,
// never inside whoever destroyed the reply, and yields false. Awaited where it is made.
class OV_ENGINE_EXPORT ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : reply_(reply) {}

    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter);
    // True when the reply finished, false when it is gone.
    bool await_resume() const noexcept { return reply_ && !gone_; }

private:
    QNetworkReply *reply_;
    bool gone_ = false;  // set before the waiter resumes
};
// g++ 12 destroys a temporary awaiter twice.
static_assert(std::is_trivially_destructible_v<ReplyFinished>);

}  // namespace ov::engine
