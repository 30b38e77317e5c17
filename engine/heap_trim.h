#pragma once

#include <chrono>

#include "engine_export.h"

namespace ov::engine {

// Hands the memory the allocator keeps free back to the system once a large job has let go of
// its working set. glibc keeps freed pages of every thread's heap resident; a trim walks them all,
// so it runs on a worker, a while after the last request, and a burst of large jobs costs one
// trim. Not lowered: it holds each heap's lock, which every allocation there (the UI thread's
// too) waits for, while it hands the pages back. The one trim of the process.
class OV_ENGINE_EXPORT HeapTrim {
public:
    static constexpr std::chrono::milliseconds kDelay{400};

    // Asks for a trim kDelay after the last request. Callable from any thread.
    static void request();
};

}  // namespace ov::engine
