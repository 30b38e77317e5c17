#pragma once

namespace ov::host {

// How the C library's allocator hands memory back, set once at the start of the application.
// By default glibc raises its threshold for serving a block straight from the system each time
// such a block is freed, so that the node list's and the configuration's texts (megabytes each,
// replaced on every refresh and build) end up inside the allocator's heaps, where freed space
// stays resident. Fixed thresholds keep those texts out of the heaps and give the free top of a
// heap back soon. The direct-block size is not lower: a block served straight from the system is
// fresh pages, each faulted in on first touch, and the build's and the list's working buffers of
// a few hundred kilobytes, made and dropped many times per job, are cheaper reused from a heap
// (the delayed trim hands their pages back). The number of heaps is left as it is: sharing them
// between the UI thread and the workers makes the UI thread wait.
class HeapSettings {
public:
    // Blocks at least this large come from the system and go back to it when freed.
    static constexpr int kDirectBlockBytes = 1024 * 1024;
    // Free space at the top of a heap beyond this goes back to the system.
    static constexpr int kKeptTopBytes = 128 * 1024;

    static void apply();
};

}  // namespace ov::host
