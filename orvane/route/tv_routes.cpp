#include "orvane/route/tv_routes.h"

#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {

bool &active() {
    static bool tv = false;
    return tv;
}

std::optional<RouteEntry> findIn(const QList<RouteEntry> &list, const QString &path) {
    for (const RouteEntry &entry : list) {
        if (entry.name == path) return entry;
    }
    return std::nullopt;
}

}  // namespace

const QList<RouteEntry> &TvRoutes::routers() {
    // The main table's entries, so the picker keeps its fade, see-through full-screen dialog.
    static const QList<RouteEntry> list{*findIn(Routes::routers(), Routes::splash),
                                        *findIn(Routes::routers(), Routes::tvMainPage),
                                        *findIn(Routes::routers(), Routes::tvSelNode)};
    return list;
}

std::optional<RouteEntry> TvRoutes::rootRoute(const QString &path) {
    if (std::optional<RouteEntry> own = findIn(routers(), path)) return own;
    return findIn(Routes::routers(), path);
}

Navigator *TvRoutes::makeRootNavigator(QWidget *parent) {
    setActive(true);
    return new Navigator(Routes::kRootNavigatorId, &TvRoutes::rootRoute, Routes::splash, RouteTransition::Fade, parent);
}

bool TvRoutes::isActive() { return active(); }

void TvRoutes::setActive(bool tv) { active() = tv; }

}  // namespace ov
