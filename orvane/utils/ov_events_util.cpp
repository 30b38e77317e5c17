/*
 * Filters the shared event bus down to the user-record notification; on each one it reads OVUser
 * afresh and hands the callback a snapshot of its state.
 */
#include "orvane/utils/ov_events_util.h"

#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/event_keys.h"

namespace ov {

EventSubscription OVEventsUtil::onUserInfoChanged(std::function<void(const UserInfoEvent &)> callback) {
    return EventBus::shared().listen([callback = std::move(callback)](const QString &event) {
        if (event != EventKeys::kOVUserInfoChangedNotification) return;
        const OVUser &user = OVUser::shared();
        callback(UserInfoEvent{user.userInfo(), user.isLoggedIn(), user.isTourists()});
    });
}

}  // namespace ov
