#pragma once

#include <QJsonObject>
#include <QList>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_banner_entity.h"

namespace ov {

// The portal home's data: banners, hot sites and categories (the service's objects as sent),
// the banner on show, whether the first-visit tips show, and the hidden categories.
struct NavigationHomePageState {
    QList<OverTheWallNavigationBannerEntity> banners;
    QList<QJsonObject> hotNavigation;
    QList<QJsonObject> category;
    int bannerIndex = 0;
    bool showTips = false;
    QList<qint64> hideList;
};

}  // namespace ov
