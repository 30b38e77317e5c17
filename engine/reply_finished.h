#pragma once

#include <QNetworkReply>
#include <QPointer>

#include <coroutine>

#include "engine_export.h"

namespace ov::engine {

// Awaits a network reply's end. Awaiting the reply itself waits for its `finished` signal, which
// never comes when the reply is destroyed unfinished (its manager went with its owner), and
// whoever waits then waits for ever. This wait also ends then: it resumes from the event loop,
// never inside whoever destroyed the reply, and yields false.
class OV_ENGINE_EXPORT ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : reply_(reply) {}

    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter);
    // True when the reply finished, false when it is gone.
    bool await_resume() const noexcept { return !reply_.isNull(); }

private:
    QPointer<QNetworkReply> reply_;
};

}  // namespace ov::engine
