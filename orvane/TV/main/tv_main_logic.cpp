/*
 * Keeps the selected tab and the flag for focus in the tab bar, and calls update() only when a
 * call changes one of them, so listeners are not rebuilt for nothing.
 */
#include "orvane/TV/main/tv_main_logic.h"

#include <QTimer>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/options/option_controller.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

TVMainLogic *TVMainLogic::obtain() {
    return ControllerRegistry::shared().findOrPut<TVMainLogic>([] { return std::make_unique<TVMainLogic>(); });
}

void TVMainLogic::selectTab(int index) {
    if (index < 0 || index >= kTabCount) return;
    // Selecting the current tab still goes through while the focus is in the content, because the
    // flag has to change.
    if (index == currentIndex_ && isTabBarActive_) return;
    currentIndex_ = index;
    isTabBarActive_ = true;
    update();
}

void TVMainLogic::enterContent() {
    if (!isTabBarActive_) return;
    isTabBarActive_ = false;
    update();
}

void TVMainLogic::selectTabWithFocus() {
    // Only the update is skipped when the state already fits; the focus is requested in either
    // case.
    if (currentIndex_ != 0 || !isTabBarActive_) {
        currentIndex_ = 0;
        isTabBarActive_ = true;
        update();
    }
    // After the rebuild has been laid out, so the tab can show the focus.
    QPointer<TVMainLogic> self(this);
    QTimer::singleShot(0, this, [self] {
        // The bar may be gone by the time the timer fires, so both pointers are checked then.
        if (!self || !self->tabBarRegion) return;
        const QList<TvFocusItem *> tabs = self->tabBarRegion->items();
        if (!tabs.isEmpty()) tabs.first()->requestFocus();
    });
}

bool TVMainLogic::enterOptionLeftMenu() {
    OptionController *options = ControllerRegistry::shared().find<OptionController>();
    return options && options->focusLeftMenu();
}

}  // namespace ov

#include "moc_tv_main_logic.cpp"
