#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

#include "engine_export.h"

namespace ov::engine {

// Background work yields the CPU to the UI thread: on a machine with few free cores a parse or a
// build on a pool thread otherwise holds the core the UI thread waits for, and a repaint that
// needs 10 ms of CPU takes 40. The calling pool thread is lowered once and stays lowered; every
// task of the global pool is background work.
OV_ENGINE_EXPORT void lowerThreadPriority();

// The calling thread's scheduling priority as the system counts it (Linux: its nice value, higher
// yields more); 0 where threads have no priority of their own.
OV_ENGINE_EXPORT int threadNiceness();

// QtConcurrent::run on the global pool, the task running at the lowered priority.
template <typename Function, typename... Args>
auto runInBackground(Function &&function, Args &&...args) {
    return QtConcurrent::run(
        [function = std::forward<Function>(function), ... args = std::forward<Args>(args)]() mutable {
            lowerThreadPriority();
            return std::invoke(std::move(function), std::move(args)...);
        });
}

}  // namespace ov::engine
