#pragma once

#include <QList>

#include "orvane/pages/community/community_model.h"

namespace ov {

// The community channels on display, and whether the empty view replaces them.
struct CommunityPageState {
    QList<CommunityModelData> communityList;
    bool showEmpty = false;
};

}  // namespace ov
