#include "orvane/net_req/toast_memory.h"

#include <chrono>

namespace ov {

namespace {
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ToastMemory::ToastMemory(Clock clock) { setClock(std::move(clock)); }

void ToastMemory::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadyMs); }

bool ToastMemory::allow(const std::optional<QString> &message) {
    if (!message || message->isEmpty()) return false;
    const qint64 now = clock_();
    if (lastText_ == message && now - lastShownMs_ < kRepeatAfterMs) return false;
    lastText_ = message;
    lastShownMs_ = now;
    return true;
}

}  // namespace ov
