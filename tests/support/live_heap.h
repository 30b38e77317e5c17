#pragma once

#include <QtGlobal>

#include <malloc.h>

#include <cstddef>

// The sanitizer runtime's count, when the program links one (its malloc statistics are empty).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace ov::test {

// Bytes the process's heap holds in live allocations (freed memory, and a sanitizer's quarantine
// of it, not counted).
inline qint64 liveHeapBytes() {
    if (__sanitizer_get_current_allocated_bytes) return qint64(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

}  // namespace ov::test
