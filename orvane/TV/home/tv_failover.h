#pragma once

#include "orvane/pages/node_list/node_list_state.h"

namespace ov {

// Which node the failover switches to, given the failed current node (with its measured
// `delay`) and the same-country candidates of the catalogue (with theirs), in catalogue order.
class TvFailover {
public:
    // In the China time zone the lowest delay wins, ties to the later node, and with no
    // candidate the current node itself. Outside it only candidates without "333" compete; when
    // all carry it the first candidate is taken; without candidates there is no switch.
    static NodePtr pick(const NodePtr &current, const NodeList &candidates, bool chinaTimeZone);
};

}  // namespace ov
