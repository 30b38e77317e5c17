#pragma once

#include <QJsonObject>
#include <QList>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

namespace ov {

// The portal page's data: the selected tab (and so the page on show), the tabs (the ranking
// first), the hidden categories and the ranking as the service sent it.
struct OverTheWallNavigationState {
    int currentIndex = 0;
    QList<OverTheWallNavigationEntity> tabs;
    QList<qint64> hideList;
    QList<QJsonObject> totalList;
};

}  // namespace ov
