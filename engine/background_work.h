#pragma once

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

#include "engine_export.h"

namespace ov::engine {

// Background work yields the CPU to the UI thread: on a machine with few free cores a parse or a
// build on a pool thread otherwise holds the core the UI thread waits for, and a repaint that
// needs 10 ms of CPU takes 40. The calling thread is lowered once and stays lowered: call it only
// on threads that do nothing but background work.
OV_ENGINE_EXPORT void lowerThreadPriority();

// The calling thread's scheduling priority as the system counts it (Linux: its nice value, higher
// yields more); 0 where threads have no priority of their own.
OV_ENGINE_EXPORT int threadNiceness();

// Hands the pages the allocator keeps free, in every thread's heap, back to the system. It walks
// them all: for a thread that can wait, after a large job let go of its memory.
OV_ENGINE_EXPORT void releaseFreeHeapPages();

// The pool of background work: its threads run lowered.
OV_ENGINE_EXPORT QThreadPool *backgroundPool();

// The pool of work a caller waits for that is not background work (a bus connection, a file
// placed, a pipe written, an image drawn ahead): normal priority, and room for tasks that mostly
// wait. No task of ours runs on Qt's global pool: Qt splits a repaint's large fills, image
// conversions and scaling over that pool's few threads and the UI thread waits for them, so a
// task of ours there holds the repaint up until it ends.
OV_ENGINE_EXPORT QThreadPool *promptPool();

// QtConcurrent::run on the background pool, the task running at the lowered priority. A caller
// that blocks on the result may run a task not yet started itself: its own thread stays as it is.
template <typename Function, typename... Args>
auto runInBackground(Function &&function, Args &&...args) {
    return QtConcurrent::run(backgroundPool(), [caller = QThread::currentThread(), function = std::forward<Function>(function),
                                                ... args = std::forward<Args>(args)]() mutable {
            if (QThread::currentThread() != caller) lowerThreadPriority();
            return std::invoke(std::move(function), std::move(args)...);
        });
}

// Lets go of `value` on the background pool: freeing tens of megabytes hands their pages back to
// the system, which takes the freeing thread milliseconds. Where `value` shares its data, only the
// last holder frees it.
template <typename T>
void releaseInBackground(T value) {
    (void)runInBackground([value = std::move(value)]() mutable { value = T(); });
}

// The one result of `future` once it is done, moved out of it: a result of megabytes left in the
// future's store would be freed by its last holder, on the awaiting thread.
template <typename T>
QCoro::Task<T> takeResult(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

// QtConcurrent::run on the prompt pool.
template <typename Function, typename... Args>
auto runPrompt(Function &&function, Args &&...args) {
    return QtConcurrent::run(promptPool(), std::forward<Function>(function), std::forward<Args>(args)...);
}

}  // namespace ov::engine
