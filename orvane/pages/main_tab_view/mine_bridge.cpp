/*
 * Tests run from facts about the user already in memory to the awaited community flag, and the
 * first hit returns, so that flag is read when nothing earlier lit the dot.
 */
#include "orvane/pages/main_tab_view/mine_bridge.h"

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_configs.h"
#include "orvane/pages/passport/ov_user.h"

namespace ov {

QCoro::Task<bool> MineBridge::compute() {
    const OVUser &user = OVUser::shared();
    if (user.isLoggedIn()) {
        if (user.isTourists()) co_return true;
        const std::optional<OVUserInfo> &info = user.userInfo();
        if (!info || !info->hasEmail()) co_return true;
    }
    if (ShellCollaborators::shared().needUpgrade()) co_return true;
    co_return co_await OvConfigs::shared().getNewCommunity();
}

}  // namespace ov
