#pragma once

#include <chrono>

namespace ov {

// Hands the memory the allocator keeps free back to the system once a large job has let go of
// its working set. glibc keeps freed pages of every thread's arena resident; trimming walks
// them all, so it runs on a thread of its own, a while after the last request, and a burst of
// large jobs costs one trim. UI thread only.
class HeapTrim {
public:
    static constexpr std::chrono::milliseconds kDelay{400};

    // Asks for a trim kDelay after the last request.
    static void request();
};

}  // namespace ov
