/*
 * Resumes a waiting coroutine through whichever signal of the reply comes first, finished or
 * destroyed; a flag shared by both handlers lets only the first resume it.
 */
#include "engine/reply_finished.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace ov::engine {

void ReplyFinished::await_suspend(std::coroutine_handle<> waiter) {
    auto resumed = std::make_shared<bool>(false);
    QObject::connect(reply_, &QNetworkReply::finished, [waiter, resumed] {
        if (!std::exchange(*resumed, true)) waiter.resume();
    });
    // `this` is touched only while the flag is unset: the coroutine is still suspended then.
    QObject::connect(reply_, &QObject::destroyed, [this, waiter, resumed] {
        if (std::exchange(*resumed, true)) return;
        gone_ = true;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
}

}  // namespace ov::engine
