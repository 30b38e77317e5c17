#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

#include "engine_export.h"

// The threads of the App and the host, and the one way to use them (STYLE.md, "Threads").
namespace ov::engine {

// Names the calling thread, for Qt (its QThread's object name) and for the system (what `top -H`,
// `ps -L` and a debugger show; the system keeps 15 characters). Every thread of ours calls it
// first.
OV_ENGINE_EXPORT void nameCurrentThread(const char *name);

// The calling thread's scheduling priority as the system counts it (Linux: its nice value, higher
// yields more); 0 where threads have no priority of their own.
OV_ENGINE_EXPORT int threadNiceness();

// "ov-worker": the work somebody waits for (a build, a decode, a parse, a save, a file placed, a
// pipe written, a picture drawn ahead), at the user's priority. Room for tasks that mostly wait
// (on a disk, a bus, a pipe's reader). No task of ours runs on Qt's global pool: Qt splits a
// repaint's large fills and scaling over it and the UI thread waits for them.
OV_ENGINE_EXPORT QThreadPool *workerPool();

// "ov-housekeep": one thread for what nobody waits for (an idle cache let go of, a desktop entry
// written), lowered: on a machine with few free cores it yields the core the UI thread and the
// workers wait for. Never a task that holds a lock work somebody waits for takes.
OV_ENGINE_EXPORT QThreadPool *housekeepingPool();

namespace detail {
// Names the calling thread after `pool` (and lowers it, for the housekeeping pool) the first
// time it runs a task there. A thread waiting for a future may run a task not yet started itself:
// such a thread is left as it is.
OV_ENGINE_EXPORT void enterPool(QThreadPool *pool);
}  // namespace detail

// Off the UI thread: runs `function(args...)` on the worker pool. The future holds the result;
// a coroutine awaits it (`takeResult()` for a large one) and checks its QPointer after, other code
// comes back with onMain().
template <typename Function, typename... Args>
auto async(Function &&function, Args &&...args) {
    return QtConcurrent::run(workerPool(), [function = std::forward<Function>(function),
                                            ... args = std::forward<Args>(args)]() mutable {
        detail::enterPool(workerPool());
        return std::invoke(std::move(function), std::move(args)...);
    });
}

// Back on the UI thread: runs `function(owner)` there, from the event loop, if `owner` still
// lives then. Callable from any thread; take the QPointer on the owner's thread.
template <typename T, typename Function>
void onMain(QPointer<T> owner, Function function) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [owner = std::move(owner), function = std::move(function)]() mutable {
        if (owner) std::invoke(std::move(function), owner.data());
    }, Qt::QueuedConnection);
}

// Housekeeping: runs `function` on the housekeeping thread; nothing comes back.
template <typename Function>
void housekeep(Function &&function) {
    (void)QtConcurrent::run(housekeepingPool(), [function = std::forward<Function>(function)]() mutable {
        detail::enterPool(housekeepingPool());
        std::invoke(std::move(function));
    });
}

// Lets go of `value` on a worker: freeing tens of megabytes hands their pages back to the system,
// which takes the freeing thread milliseconds. At the user's priority: the system unmaps them
// under a lock that every thread's page faults wait for, and a lowered thread that loses its core
// half-way keeps them all waiting. Where `value` shares its data, only the last holder frees it.
template <typename T>
void release(T value) {
    (void)QtConcurrent::run(workerPool(), [value = std::move(value)]() mutable {
        detail::enterPool(workerPool());
        value = T();
    });
}

// The one result of `future` once it is done, moved out of it: a result of megabytes left in the
// future's store would be freed by its last holder, on the awaiting thread.
template <typename T>
QCoro::Task<T> takeResult(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

}  // namespace ov::engine
