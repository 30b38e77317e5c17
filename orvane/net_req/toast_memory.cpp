#include "orvane/net_req/toast_memory.h"

#include "orvane/utils/clock.h"

namespace ov {

bool ToastMemory::allow(const std::optional<QString> &message) {
    if (!message || message->isEmpty()) return false;
    const qint64 now = Clock::shared().monotonic().count();
    if (lastText_ == message && now - lastShownMs_ < kRepeatAfterMs) return false;
    lastText_ = message;
    lastShownMs_ = now;
    return true;
}

}  // namespace ov
