/*
 * Holds the selected phone tab and computes the Mine dot. Bus events and the upgrade listener
 * start setHasMineBridge() detached, and changeIndex() stores the tab and starts the reloads that
 * go with it without waiting for them. Views learn of changes through update(), which carries
 * kTabsId when only the dot was recomputed.
 */
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"

#include <QPointer>
#include <QTimer>

#include "orvane/app/shell_collaborators.h"
#include "orvane/pages/main_tab_view/mine_bridge.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/vpn_serve/vpn_manager.h"

namespace ov {

MainTabViewLogic::MainTabViewLogic() {
    ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
}

MainTabViewLogic *MainTabViewLogic::obtain() {
    if (auto *found = ControllerRegistry::shared().find<MainTabViewLogic>()) return found;
    // Registered before onInit() runs, so a lookup made during it finds this controller instead of
    // making a second.
    auto *made = ControllerRegistry::shared().put(std::make_unique<MainTabViewLogic>());
    made->onInit();
    return made;
}

void MainTabViewLogic::onInit() {
    startDetached(setHasMineBridge(), "Mine dot");
    ShellCollaborators::shared().addUpgradeListener(this, [this] { startDetached(setHasMineBridge(), "Mine dot"); });
    subscriptions_.push_back(EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kOVUserInfoChangedNotification) {
            // When signed out, this event leaves the dot alone; a login change recomputes it in
            // the branch below.
            if (OVUser::shared().isLoggedIn()) startDetached(setHasMineBridge(), "Mine dot");
        } else if (event == EventKeys::kovPassportLoginStatusChanged || event == EventKeys::keyCommunityRead) {
            startDetached(setHasMineBridge(), "Mine dot");
        } else if (event == EventKeys::klocalLanguageStoreKey) {
            update();
        }
    }));
}

void MainTabViewLogic::changeIndex(int index) {
    state.curIndex = index;
    if (index == 0 || index == 2) {
        startDetached(OVUser::shared().fetchUserInfo(), "user record refresh");
        ShellCollaborators::shared().reloadNodes();
    } else if (index == 1) {
        QTimer::singleShot(0, this, [] { ShellCollaborators::shared().refreshFavouriteNodes(); });
    }
    update();
}

QCoro::Task<void> MainTabViewLogic::setHasMineBridge() {
    QPointer<MainTabViewLogic> self(this);
    const bool dot = co_await MineBridge::compute();
    // The controller may be destroyed while the coroutine is suspended, so self is tested before a
    // member is touched.
    if (!self) co_return;
    state.hasMineBridge = dot;
    update({kTabsId});
}

}  // namespace ov

#include "moc_main_tab_view_logic.cpp"
