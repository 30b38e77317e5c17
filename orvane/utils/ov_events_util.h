#pragma once

#include <functional>
#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/utils/event_bus.h"

namespace ov {

// What a page needs to know when the user record changed, read from OVUser at delivery.
struct UserInfoEvent {
    std::optional<OVUserInfo> userInfo;
    bool isLoggedIn = false;
    bool isTourists = false;
};

class OVEventsUtil {
public:
    // Calls `callback` for every "kOVUserInfoChangedNotification" on the shared bus until the
    // returned subscription is cancelled or destroyed.
    [[nodiscard]] static EventSubscription onUserInfoChanged(std::function<void(const UserInfoEvent &)> callback);
};

}  // namespace ov
