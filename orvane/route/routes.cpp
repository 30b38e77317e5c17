/*
 * Builds the route tables and picks the navigator a page is pushed on. The main table pairs names
 * with builders that ask PageRegistry; each desktop tab derives its own list from it, and the root
 * navigator looks in the short desktop list first. Pushes by name go through pushGuarded(), on the
 * navigator of the selected tab or, without one, on the root. The tables are built on first use
 * and kept for the rest of the run.
 */
#include "orvane/route/routes.h"

#include "orvane/route/page_registry.h"
#include "orvane/route/route_parameters.h"
#include "orvane/route/shell_tabs.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/route/tv_routes.h"

namespace ov {

namespace {

RouteEntry page(const QString &name) {
    // The registry is asked when the page is built, not when the table is made, so a page
    // registered later is still found. The lambda holds its own copy of the name.
    return RouteEntry{name, [name] { return PageRegistry::shared().build(name); }};
}

QList<RouteEntry> makeMainTable() {
    QList<RouteEntry> table;
    for (const QString *name :
         {&Routes::splash, &Routes::privacy, &Routes::mainTabbarView, &Routes::tvMainPage, &Routes::noticesList,
          &Routes::share, &Routes::nodesList, &Routes::accountSetting, &Routes::upgrade, &Routes::changePassword,
          &Routes::bindEmail, &Routes::deviceManage, &Routes::setPwdAndEmail, &Routes::debugPage, &Routes::home,
          &Routes::mine, &Routes::vpnSetting, &Routes::setLanguage, &Routes::setTheme, &Routes::overTheWallNavigation,
          &Routes::overTheWallNavigationHome, &Routes::overTheWallNavigationDisconnect, &Routes::tunnelLog,
          &Routes::ipBan, &Routes::addDomainName, &Routes::vpnsettinghelp, &Routes::advancedsetting,
          &Routes::dnssetting, &Routes::remotednssetting, &Routes::localdnssetting, &Routes::androidInstalledPackage,
          &Routes::androidInstalledPackageSearch, &Routes::winMainTabbarView, &Routes::community,
          &Routes::disallowedProcessPage, &Routes::forcedProxyProcessPage, &Routes::forcedProxy, &Routes::ipDirect,
          &Routes::ipForcedProxy, &Routes::detourSetting, &Routes::routerules, &Routes::windowsProxyMode}) {
        table.append(page(*name));
    }
    RouteEntry picker = page(Routes::tvSelNode);
    picker.transition = RouteTransition::Fade;
    // Not opaque, so the pages below stay visible around the picker as it fades in.
    picker.opaque = false;
    picker.fullscreenDialog = true;
    table.append(picker);
    return table;
}

std::optional<RouteEntry> findIn(const QList<RouteEntry> &list, const QString &path) {
    for (const RouteEntry &entry : list) {
        // Returns a copy, which lets TabRouteList::find() change the transition without touching
        // the table.
        if (entry.name == path) return entry;
    }
    return std::nullopt;
}

}  // namespace

TabRouteList::TabRouteList(int navigatorId, QString rootPage)
    : navigatorId_(navigatorId), rootPage_(std::move(rootPage)) {}

const QList<RouteEntry> &TabRouteList::routers() {
    // The list is filled on the first call; later calls return it unchanged.
    if (!completed_) {
        // The tab's root page, then every main-table name it does not hold yet.
        const QString root = rootPage_;
        // The root page is stored as "/", the name makeNavigator() starts with and
        // untilToMainPage() pops back to.
        list_.append(RouteEntry{QStringLiteral("/"), [root] { return PageRegistry::shared().build(root); }});
        for (const RouteEntry &entry : Routes::routers()) {
            // Names already in the list win, so a main-table entry cannot replace the tab's "/".
            if (!findIn(list_, entry.name)) list_.append(entry);
        }
        completed_ = true;
    }
    return list_;
}

std::optional<RouteEntry> TabRouteList::find(const QString &path) {
    std::optional<RouteEntry> entry = findIn(routers(), path);
    // Inside a tab this transition overrides the entry's own, including the fade of the node
    // picker.
    if (entry) entry->transition = RouteTransition::SlideFadeFromRight;
    return entry;
}

Navigator *TabRouteList::makeNavigator(QWidget *parent) {
    // The lookup captures `this`, so the list must outlive the navigator; the tab lists below are
    // static objects for that reason.
    return new Navigator(navigatorId_, [this](const QString &path) { return find(path); }, QStringLiteral("/"),
                         RouteTransition::SlideFadeFromRight, parent);
}

RouteRecord *TabRouteList::toNamed(const QString &name, const RouteQuery &parameters) {
    // The query is joined on before the guard compares names, so the same page with other
    // parameters counts as a different route.
    return Routes::pushGuarded(Navigator::withId(navigatorId_), RouteParameters::withQuery(name, parameters));
}

TabRouteList &DesktopHomeRoutes::list() {
    // One list per tab, created on first use; the navigator id and the root page are what set the
    // four tabs apart.
    static TabRouteList list(kNavigatorId, Routes::home);
    return list;
}
TabRouteList &DesktopNodeListRoutes::list() {
    static TabRouteList list(kNavigatorId, Routes::nodesList);
    return list;
}
TabRouteList &DesktopMineRoutes::list() {
    static TabRouteList list(kNavigatorId, Routes::mine);
    return list;
}
TabRouteList &DesktopNoticeListRoutes::list() {
    static TabRouteList list(kNavigatorId, Routes::noticesList);
    return list;
}

const QList<RouteEntry> &Routes::routers() {
    static const QList<RouteEntry> table = makeMainTable();
    return table;
}

const QList<RouteEntry> &Routes::desktopRouters() {
    static const QList<RouteEntry> list{page(splash), page(winMainTabbarView)};
    return list;
}

std::optional<RouteEntry> Routes::rootRoute(const QString &path) {
    // The desktop's own pages take precedence over main-table entries of the same name.
    if (std::optional<RouteEntry> own = findIn(desktopRouters(), path)) return own;
    // Pages that other pages push on the root navigator come from the main table.
    return findIn(routers(), path);
}

Navigator *Routes::makeRootNavigator(QWidget *parent) {
    // replaceMainPage() reads this flag, so a desktop root navigator has to start with the TV
    // layout switched off.
    TvRoutes::setActive(false);
    return new Navigator(kRootNavigatorId, &Routes::rootRoute, splash, RouteTransition::SlideFromRight, parent);
}

int Routes::navigatorIdOfTab(int index) {
    switch (index) {
    case 0:
        return DesktopHomeRoutes::kNavigatorId;
    case 1:
        return DesktopNodeListRoutes::kNavigatorId;
    case 2:
        return DesktopMineRoutes::kNavigatorId;
    case 3:
        return DesktopNoticeListRoutes::kNavigatorId;
    default:
        // Catches the -1 that callers pass when there are no shell tabs, as well as any index
        // outside 0 to 3.
        return kRootNavigatorId;
    }
}

RouteRecord *Routes::pushGuarded(Navigator *navigator, const QString &name) {
    // A second push of the page on top (a double click) opens nothing.
    if (!navigator || navigator->currentRoute() == name) return nullptr;
    return navigator->push(name);
}

RouteRecord *Routes::toNamed(const QString &name) {
    const ShellTabs *tabs = ShellTabs::locate();
    return pushGuarded(Navigator::withId(navigatorIdOfTab(tabs ? tabs->selectedIndex() : -1)), name);
}

// Waits for the sign-in and then pushes the page; the result is null when the sign-in did not
// succeed or the push was refused. Name and parameters are taken by value because the coroutine
// can outlive the caller's variables.
QCoro::Task<QPointer<RouteRecord>> Routes::authToNamed(QString name, RouteQuery parameters) {
    const bool signedIn = co_await SignInGate::shared().login();
    if (!signedIn) co_return QPointer<RouteRecord>();
    // Looked up after the wait, because the user may have switched tabs while signing in.
    const ShellTabs *tabs = ShellTabs::locate();
    co_return pushGuarded(Navigator::withId(navigatorIdOfTab(tabs ? tabs->selectedIndex() : -1)),
                          RouteParameters::withQuery(name, parameters));
}

QCoro::Task<QPointer<RouteRecord>> Routes::toOverTheWallNavigationPage(RouteQuery parameters) {
    co_return co_await authToNamed(overTheWallNavigation, std::move(parameters));
}

void Routes::replaceMainPage() {
    Navigator *root = Navigator::withId(kRootNavigatorId);
    // The TV layout's shell takes the splash page's place there.
    const QString &main = TvRoutes::isActive() ? tvMainPage : winMainTabbarView;
    // A repeated call does nothing once the main page is on top.
    if (!root || root->currentRoute() == main) return;
    // Replacing instead of pushing keeps a back step from returning to the page that was there
    // before.
    root->pushReplacement(main);
}

void Routes::back() {
    Navigator *root = Navigator::withId(kRootNavigatorId);
    // Acts on the root navigator only, not on the tabs' own, and leaves its last page in place.
    if (root && root->canPop()) root->pop();
}

void Routes::untilToMainPage() {
    // Takes the Mine tab back to its root page; the other tabs keep their stacks. Without that
    // navigator nothing happens.
    if (Navigator *mine = Navigator::withId(DesktopMineRoutes::kNavigatorId)) mine->popUntil(QStringLiteral("/"));
}

// Goes straight to the Mine tab's routes without asking which tab is selected, unlike toNamed()
// above.
void Routes::toSetForcedProxyProcess() { DesktopMineRoutes::toNamed(forcedProxyProcessPage); }

void Routes::toSetDisallowedProcess() { DesktopMineRoutes::toNamed(disallowedProcessPage); }

}  // namespace ov
