/*
 * Builds the TV root navigator and resolves its paths, searching a short list copied from the main
 * table before that table itself. A process-wide flag tells whether the TV layout is in use, and
 * making the navigator sets it.
 */
#include "orvane/route/tv_routes.h"

#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {

bool &active() {
    static bool tv = false;
    return tv;
}

std::optional<RouteEntry> findTvEntry(const QList<RouteEntry> &list, const QString &path) {
    for (const RouteEntry &entry : list) {
        if (entry.name == path) return entry;
    }
    return std::nullopt;
}

}  // namespace

// All three names must stay in the main table, since each lookup is dereferenced without a test.
const QList<RouteEntry> &TvRoutes::routers() {
    // The main table's entries, so the picker keeps its fade, see-through full-screen dialog.
    static const QList<RouteEntry> list{*findTvEntry(Routes::routers(), Routes::splash),
                                        *findTvEntry(Routes::routers(), Routes::tvMainPage),
                                        *findTvEntry(Routes::routers(), Routes::tvSelNode)};
    return list;
}

std::optional<RouteEntry> TvRoutes::rootRoute(const QString &path) {
    if (std::optional<RouteEntry> own = findTvEntry(routers(), path)) return own;
    return findTvEntry(Routes::routers(), path);
}

Navigator *TvRoutes::makeRootNavigator(QWidget *parent) {
    // Set before the Navigator is constructed, so code run by its constructor already reads
    // isActive() as true.
    setActive(true);
    return new Navigator(Routes::kRootNavigatorId, &TvRoutes::rootRoute, Routes::splash, RouteTransition::Fade, parent);
}

bool TvRoutes::isActive() { return active(); }

void TvRoutes::setActive(bool tv) { active() = tv; }

}  // namespace ov
