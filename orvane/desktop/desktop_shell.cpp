/*
 * Installs the locators through which other screens reach the desktop tabs and the route table.
 * The tab locator calls obtain() each time it runs and keeps no pointer of its own.
 */
#include "orvane/desktop/desktop_shell.h"

#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/route/app_router.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"

namespace ov {

namespace {
// The content pages' road to the route table.
class ShellAppRouter : public AppRouter {
public:
    void toRootNamed(const QString &route) override {
        Routes::pushGuarded(Navigator::withId(Routes::kRootNavigatorId), route);
    }
    void toOverTheWallNavigationPage(const QVariantMap &parameters) override {
        RouteQuery query;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) query.insert(it.key(), it.value().toString());
        startDetached(Routes::toOverTheWallNavigationPage(std::move(query)), "open the navigation portal");
    }
};
}  // namespace

void DesktopShell::install() {
    ShellTabs::setLocator([]() -> ShellTabs * { return WinMainTabbarViewLogic::obtain(); });
    // Static, so the pointer the locator hands out stays valid after install() returns, and a
    // second install() reuses the same router.
    static ShellAppRouter router;
    AppRouter::setLocator([]() -> AppRouter * { return &router; });
}

}  // namespace ov
