#pragma once

#include <QString>

#include "orvane/net_req/ov_user_info.h"

namespace ov {

// What the Mine page shows. The user card follows the first three fields ("user" updates), the
// action cards follow needUpgrade and newCommunity ("cards" updates).
struct MinePageState {
    bool isLoggedIn = false;
    OVUserInfo userInfo;
    bool isGuest = false;
    // The user has rated the running version; kept, not shown.
    bool isRate = false;
    int onLineDeviceCount = 0;
    QString nowVersion;
    bool needUpgrade = false;
    bool newCommunity = true;
};

}  // namespace ov
