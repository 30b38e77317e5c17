/*
 * Forwards the older calls to workerPool, async and release. Both pool names return that one pool,
 * so work queued through either shares its threads.
 */
#pragma once

// The names engine/threads.h replaced, kept while code written against them lands.
#include "engine/threads.h"

namespace ov::engine {

inline QThreadPool *backgroundPool() { return workerPool(); }
inline QThreadPool *promptPool() { return workerPool(); }

template <typename Function, typename... Args>
auto runInBackground(Function &&function, Args &&...args) {
    return async(std::forward<Function>(function), std::forward<Args>(args)...);
}

template <typename Function, typename... Args>
auto runPrompt(Function &&function, Args &&...args) {
    return async(std::forward<Function>(function), std::forward<Args>(args)...);
}

// Takes the value by copy or move: a caller that keeps its own copy of a shared handle also keeps
// the data alive.
template <typename T>
void releaseInBackground(T value) {
    release(std::move(value));
}

}  // namespace ov::engine
