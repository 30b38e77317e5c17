#pragma once

#include <QCoro/QCoroTask>

#include <vector>

#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The phone layout's tab state.
struct MainTabViewState {
    // The selected tab: 0 Home, 1 Nodes, 2 Mine. The desktop never changes it, so it stays 0.
    int curIndex = 0;
    // The Mine tab's red dot (computed; the phone tab bar draws no badge).
    bool hasMineBridge = false;
};

// The phone layout's tab controller. It runs on the desktop too: the home controller obtains it,
// and its construction is what registers VPNManager before any node-list controller looks for
// it. UI thread only.
class MainTabViewLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kTabsId = QStringLiteral("tabs");

    MainTabViewLogic();

    // The registered controller, registering one when none is.
    static MainTabViewLogic *obtain();

    MainTabViewState state;

    // Once, right after it is registered.
    void onInit();
    // Selects `index`: Home and Mine refresh the user record and reload the nodes, Nodes
    // reloads the favourites once the tab bar has redrawn.
    void changeIndex(int index);
    QCoro::Task<void> setHasMineBridge();

private:
    std::vector<EventSubscription> subscriptions_;
};

}  // namespace ov
