#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/route/navigator.h"
#include "orvane/route/route_entry.h"

namespace ov {

using RouteQuery = QMap<QString, QString>;

// One tab's route list: its own root page "/" first, then every page of the main table, so
// that whatever a tab opens stays inside it. Its navigator exists only while the tab is shown.
class TabRouteList {
public:
    TabRouteList(int navigatorId, QString rootPage);

    int navigatorId() const { return navigatorId_; }
    // The completed list; the same list on every call.
    const QList<RouteEntry> &routers();
    // The entry of `path`, with the tab's slide-and-fade transition; none when unknown.
    std::optional<RouteEntry> find(const QString &path);
    // A navigator for the tab, on its root page.
    Navigator *makeNavigator(QWidget *parent);
    // Pushes `name` (with `parameters` as its query) on the tab's navigator; nullptr when the
    // navigator is not built, the name is unknown or the page is on top already.
    RouteRecord *toNamed(const QString &name, const RouteQuery &parameters = {});

private:
    int navigatorId_;
    QString rootPage_;
    QList<RouteEntry> list_;
    bool completed_ = false;
};

// The four tabs of the main window, by navigator id: Home 3, Mode And Locations 6, Mine 2,
// Notifications 7.
class DesktopHomeRoutes {
public:
    static constexpr int kNavigatorId = 3;
    static TabRouteList &list();
    static const QList<RouteEntry> &routers() { return list().routers(); }
    static RouteRecord *toNamed(const QString &name, const RouteQuery &parameters = {}) {
        return list().toNamed(name, parameters);
    }
};
class DesktopNodeListRoutes {
public:
    static constexpr int kNavigatorId = 6;
    static TabRouteList &list();
    static const QList<RouteEntry> &routers() { return list().routers(); }
    static RouteRecord *toNamed(const QString &name, const RouteQuery &parameters = {}) {
        return list().toNamed(name, parameters);
    }
};
class DesktopMineRoutes {
public:
    static constexpr int kNavigatorId = 2;
    static TabRouteList &list();
    static const QList<RouteEntry> &routers() { return list().routers(); }
    static RouteRecord *toNamed(const QString &name, const RouteQuery &parameters = {}) {
        return list().toNamed(name, parameters);
    }
};
class DesktopNoticeListRoutes {
public:
    static constexpr int kNavigatorId = 7;
    static TabRouteList &list();
    static const QList<RouteEntry> &routers() { return list().routers(); }
    static RouteRecord *toNamed(const QString &name, const RouteQuery &parameters = {}) {
        return list().toNamed(name, parameters);
    }
};

// Every page name of the application, and the helpers that decide on which navigator a page
// opens. The root navigator holds the splash page and then the main window; pages opened from
// inside the window go on the navigator of the selected tab. UI thread only.
class Routes {
public:
    static constexpr int kRootNavigatorId = 0;

    static inline const QString splash = QStringLiteral("/splash");
    static inline const QString privacy = QStringLiteral("/privacy");
    static inline const QString mainTabbarView = QStringLiteral("/mainTabbarView");
    static inline const QString tvMainPage = QStringLiteral("/TVMainPage");
    static inline const QString noticesList = QStringLiteral("/noticesList");
    static inline const QString share = QStringLiteral("/share");
    static inline const QString nodesList = QStringLiteral("/nodesList");
    static inline const QString accountSetting = QStringLiteral("/accountSetting");
    static inline const QString upgrade = QStringLiteral("/upgrade");
    static inline const QString changePassword = QStringLiteral("/changePassword");
    static inline const QString bindEmail = QStringLiteral("/bindEmail");
    static inline const QString deviceManage = QStringLiteral("/deviceManage");
    static inline const QString setPwdAndEmail = QStringLiteral("/setPwdAndEmail");
    static inline const QString debugPage = QStringLiteral("/debugPage");
    static inline const QString home = QStringLiteral("/home");
    static inline const QString mine = QStringLiteral("/mine");
    static inline const QString vpnSetting = QStringLiteral("/vpnSetting");
    static inline const QString setLanguage = QStringLiteral("/setLanguage");
    static inline const QString setTheme = QStringLiteral("/setTheme");
    static inline const QString overTheWallNavigation = QStringLiteral("/overTheWallNavigation");
    static inline const QString overTheWallNavigationHome = QStringLiteral("/overTheWallNavigationHome");
    static inline const QString overTheWallNavigationDisconnect = QStringLiteral("/overTheWallNavigationDisconnect");
    static inline const QString tunnelLog = QStringLiteral("/tunnelLog");
    static inline const QString ipBan = QStringLiteral("/ipBan");
    static inline const QString addDomainName = QStringLiteral("/addDomainName");
    static inline const QString vpnsettinghelp = QStringLiteral("/vpnsettinghelp");
    static inline const QString advancedsetting = QStringLiteral("/advancedsetting");
    static inline const QString dnssetting = QStringLiteral("/dnssetting");
    static inline const QString remotednssetting = QStringLiteral("/remotednssetting");
    static inline const QString localdnssetting = QStringLiteral("/localdnssetting");
    static inline const QString androidInstalledPackage = QStringLiteral("/androidInstalledPackage");
    static inline const QString androidInstalledPackageSearch = QStringLiteral("/androidInstalledPackageSearch");
    static inline const QString winMainTabbarView = QStringLiteral("/winMainTabbarView");
    static inline const QString community = QStringLiteral("/community");
    static inline const QString disallowedProcessPage = QStringLiteral("/disallowedProcessPage");
    static inline const QString forcedProxyProcessPage = QStringLiteral("/forcedProxyProcessPage");
    static inline const QString forcedProxy = QStringLiteral("/forcedProxy");
    static inline const QString ipDirect = QStringLiteral("/ipDirect");
    static inline const QString ipForcedProxy = QStringLiteral("/ipForcedProxy");
    static inline const QString detourSetting = QStringLiteral("/detourSetting");
    static inline const QString routerules = QStringLiteral("/routerules");
    static inline const QString windowsProxyMode = QStringLiteral("/windowsProxyMode");
    static inline const QString tvSelNode = QStringLiteral("/tvSelNode");

    // The main table, in its fixed order (43 names).
    static const QList<RouteEntry> &routers();
    // The root navigator's own list: the splash page and the main window.
    static const QList<RouteEntry> &desktopRouters();
    // What the root navigator builds for `path`: its own list first, then the main table.
    static std::optional<RouteEntry> rootRoute(const QString &path);
    // The root navigator, starting on "/splash".
    static Navigator *makeRootNavigator(QWidget *parent);

    // The navigator id of tab `index`; the root navigator's for any other index.
    static int navigatorIdOfTab(int index);

    // Pushes `name` on the selected tab's navigator (the root navigator when no tab is
    // selected); nullptr when nothing was pushed (no navigator, unknown name, already on top).
    static RouteRecord *toNamed(const QString &name);
    // As toNamed after a successful sign-in, with `parameters` as the query; none when the
    // sign-in was declined.
    static QCoro::Task<QPointer<RouteRecord>> authToNamed(QString name, RouteQuery parameters = {});
    // The navigation portal, optionally on the category {"id": <id>}.
    static QCoro::Task<QPointer<RouteRecord>> toOverTheWallNavigationPage(RouteQuery parameters = {});
    // The main window takes the splash page's place on the root navigator.
    static void replaceMainPage();
    // The Mine tab back on its root page; nothing when the tab is not shown.
    static void untilToMainPage();
    // Pops the root navigator's top page when it can pop, else nothing: on the desktop it holds
    // only the main window, so a page inside a tab stays open.
    static void back();
    static void toSetForcedProxyProcess();
    static void toSetDisallowedProcess();

    // Pushes `name` on `navigator` unless it is missing or shows `name` on top already.
    static RouteRecord *pushGuarded(Navigator *navigator, const QString &name);
};

}  // namespace ov
