#include "orvane/configs/ov_configs.h"

#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"

namespace ov {

OvConfigs &OvConfigs::shared() {
    static OvConfigs configs;
    return configs;
}

QCoro::Task<bool> OvConfigs::getNewCommunity() {
    if (read_) co_return value_;
    const bool stored = co_await prefs::communityUnread.load();
    // Another call may have filled the cache while this one waited for the store.
    if (!read_) {
        value_ = stored;
        read_ = true;
    }
    co_return value_;
}

void OvConfigs::newCommunity() {
    if (!value_) return;
    value_ = false;
    startDetached(prefs::communityUnread.set(false), "community flag write");
    EventBus::shared().fire(EventKeys::keyCommunityRead);
}

}  // namespace ov
