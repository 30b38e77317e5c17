#pragma once

#include <QPointer>

#include "orvane/utils/ov_logic.h"

namespace ov {

class TvFocusRegion;

// The TV shell's controller: which tab is selected and whether the focus is in the tab bar.
// Registered once, for the life of the application. UI thread only.
class TVMainLogic : public OVLogic {
    Q_OBJECT
public:
    static constexpr int kTabCount = 3;

    // The registered controller, registering one when none is.
    static TVMainLogic *obtain();

    int currentIndex() const { return currentIndex_; }
    bool isTabBarActive() const { return isTabBarActive_; }

    // The tab bar's region, set by the shell when it builds the bar.
    QPointer<TvFocusRegion> tabBarRegion;

    // Selects tab `index` with the focus in the tab bar; nothing when already so.
    void selectTab(int index);
    // The focus went into page content: the tab bar shrinks.
    void enterContent();
    // Back to the Home tab, and after the next frame the focus on its tab.
    void selectTabWithFocus();
    // Focuses the options menu; false when the options page is not there or holds no item.
    bool enterOptionLeftMenu();

private:
    int currentIndex_ = 0;
    bool isTabBarActive_ = true;
};

}  // namespace ov
