#pragma once

#include <QString>

#include "orvane/net_req/ov_reward_info.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"

namespace ov {

// What the referral page shows, and the invite-code input's text, which every opening of the
// input dialog shares.
struct SharePageState {
    QString invCode;
    OVRewardInfo rewardInfo;
    TextEditingController inviteCodeController;
};

}  // namespace ov
