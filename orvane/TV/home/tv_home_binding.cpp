/*
 * Hands out one shared home controller, building it through the stored factory when a call finds
 * none registered.
 */
#include "orvane/TV/home/tv_home_binding.h"

#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"

namespace ov {

namespace {
TvHomeBinding::Factory &factory() {
    static TvHomeBinding::Factory made;
    return made;
}
}  // namespace

void TvHomeBinding::setFactory(Factory make) { factory() = std::move(make); }

HomePageLogic *TvHomeBinding::obtain() {
    if (auto *found = ControllerRegistry::shared().find<HomePageLogic>()) return found;
    if (!factory()) return nullptr;
    // The tab controller registers the node manager the home controller's views read.
    MainTabViewLogic::obtain();
    // Registered before onInit(), so a lookup made during start-up finds this instance. onReady()
    // runs detached and may still be unfinished when the caller gets the pointer.
    HomePageLogic *made = ControllerRegistry::shared().put(factory()());
    made->onInit();
    startDetached(made->onReady(), "home start");
    return made;
}

}  // namespace ov
