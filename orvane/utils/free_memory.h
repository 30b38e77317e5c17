#pragma once

namespace ov {

// Hands the memory the allocator holds free back to the system. After a large passing working
// set (decoding a whole list) glibc would otherwise keep those pages resident for good.
void releaseFreedMemory();

}  // namespace ov
