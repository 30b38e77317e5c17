#pragma once

#include "orvane/pages/node_list/node_list_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The node picker's controller: the country node whose sub-nodes are offered and the row that
// takes the focus. Registered once. UI thread only.
class TvSelNodeLogic : public OVLogic {
    Q_OBJECT
public:
    static TvSelNodeLogic *obtain();

    NodePtr countryNode;
    int focusedIndex = 0;

    // Offers `node`'s sub-nodes, sorted in place by the initials of their cities.
    void setNode(const NodePtr &node);
    // setNode, then the picker's route on the TV root navigator.
    static void open(const NodePtr &node);
};

}  // namespace ov
