#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "orvane/route/route_entry.h"

namespace ov {

class Navigator;

// The TV layout's root navigator: its own list holds the splash page, the TV shell
// ("/TVMainPage") and the node picker ("/tvSelNode"); other names come from the main table.
// Once it is made, the start-up sequence replaces the splash page with the TV shell.
class TvRoutes {
public:
    static const QList<RouteEntry> &routers();
    static std::optional<RouteEntry> rootRoute(const QString &path);
    // The root navigator on "/splash"; the TV layout is active from then on.
    static Navigator *makeRootNavigator(QWidget *parent);
    static bool isActive();
    static void setActive(bool active);
};

}  // namespace ov
