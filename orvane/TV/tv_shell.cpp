/*
 * Plugs the TV layout into three replaceable points of the library: the router locator, the home
 * controller factory and the window's close signal. A close request starts the service's exit
 * coroutine detached, so the signal handler returns at once.
 */
#include "orvane/TV/tv_shell.h"

#include "orvane/TV/home/tv_home_binding.h"
#include "orvane/pages/home/app_home_services.h"
#include "orvane/app/app_window.h"
#include "orvane/pages/home/home_page_logic.h"
#include "orvane/route/app_router.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"
#include "orvane/vpn_serve/vpn_service.h"

namespace ov {

namespace {
class TvAppRouter : public AppRouter {
public:
    void toRootNamed(const QString &route) override {
        Routes::pushGuarded(Navigator::withId(Routes::kRootNavigatorId), route);
    }
    // The navigation portal belongs to the desktop window; the TV layout shows no link to it.
    void toOverTheWallNavigationPage(const QVariantMap &) override {}
};
}  // namespace

void TvShell::install() {
    // Static because the captureless locator hands out its address long after install() has
    // returned.
    static TvAppRouter router;
    AppRouter::setLocator([]() -> AppRouter * { return &router; });
    TvHomeBinding::setFactory([] { return std::make_unique<HomePageLogic>(appHomeServices()); });
    // AppWindow::install() has to come first: with no window yet, closing it would not be
    // connected to the exit.
    if (engine::WindowManager *window = AppWindow::manager()) {
        QObject::connect(window, &engine::WindowManager::closeRequested, window,
                         [] { startDetached(VPNService::shared().ovExitApp(), "quit"); });
    }
}

}  // namespace ov
