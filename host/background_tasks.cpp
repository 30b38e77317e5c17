/*
 * Counts tasks in flight: run() adds one, and a coroutine that awaits the task takes it off again,
 * whether the task returned or threw.
 */
#include "background_tasks.h"

#include <QPointer>

#include <exception>

#include "host/log.h"

namespace ov::host {

void BackgroundTasks::run(QCoro::Task<> task, QString what) {
    // Counted before own() starts, because with an already finished task own() reaches its
    // decrement inside this call.
    ++running_;
    own(QPointer<BackgroundTasks>(this), std::move(task), std::move(what));
}

QCoro::Task<> BackgroundTasks::own(QPointer<BackgroundTasks> self, QCoro::Task<> task, QString what) {
    // An exception of a task nobody awaits would vanish silently.
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcHost, "background task %s failed: %s", qUtf8Printable(what), e.what());
    } catch (...) {
        qCWarning(lcHost, "background task %s failed", qUtf8Printable(what));
    }
    if (!self) co_return;
    if (--self->running_ == 0) Q_EMIT self->allFinished();
}

}  // namespace ov::host

#include "moc_background_tasks.cpp"
