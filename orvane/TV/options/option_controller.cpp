/*
 * Holds the selected entry and the menu titles for the Options page, and moves the focus between
 * menu and panel through two regions that the page hands over when it is built.
 */
#include "orvane/TV/options/option_controller.h"

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/generated/s.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/event_keys.h"

namespace ov {

OptionController *OptionController::obtain() {
    if (auto *found = ControllerRegistry::shared().find<OptionController>()) return found;
    auto *made = ControllerRegistry::shared().put(std::make_unique<OptionController>());
    made->onInit();
    return made;
}

void OptionController::onInit() {
    initTab();
    language_ = EventBus::shared().listen([this](const QString &event) {
        if (event != EventKeys::klocalLanguageStoreKey) return;
        // initTab() appends, so without the clear a language change would leave ten titles.
        state.titles.clear();
        initTab();
    });
}

void OptionController::initTab() {
    const S &s = S::current();
    state.titles << s.mineAccountSetting() << s.app_setting_title() << s.option_get_help_title()
                 << s.option_privacy_policy_title() << s.option_terms_of_services_title();
    update();
}

void OptionController::refreshLeft(int index) {
    if (index < 0 || index >= kEntries) return;
    // The index is kept twice, and both copies must change together.
    state.selectedIndex = index;
    selectedIndex = index;
    update();
}

bool OptionController::focusOptRight() {
    // The pointer is null before the page sets it and after the region is destroyed; both cases
    // report false, as an empty panel does.
    if (!panelRegion) return false;
    const QList<TvFocusItem *> items = panelRegion->items();
    return !items.isEmpty() && items.first()->requestFocus();
}

bool OptionController::focusLeftMenu() { return menuRegion && TvFocus::focusRegion(menuRegion); }

}  // namespace ov

#include "moc_option_controller.cpp"
