#pragma once

#include <QList>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

namespace ov {

// One category page's data: the category and the entries on show.
struct OverTheWallNavigationChildState {
    qint64 parentId = 0;
    QList<OverTheWallNavigationEntity> list;
};

}  // namespace ov
