/*
 * Lets an error text through unless it repeats the last one allowed too soon.
 */
#include "orvane/net_req/toast_memory.h"

#include "engine/clock.h"

namespace ov {

bool ToastMemory::allow(const std::optional<QString> &message) {
    if (!message || message->isEmpty()) return false;
    const std::chrono::milliseconds now = Clock::shared().monotonic();
    // Only the last text is remembered, so A, B, A in quick succession are all allowed.
    if (lastText_ == message && now - lastShown_ < kRepeatAfter) return false;
    lastText_ = message;
    lastShown_ = now;
    return true;
}

}  // namespace ov
