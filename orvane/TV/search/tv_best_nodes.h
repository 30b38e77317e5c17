#pragma once

#include <QString>

#include "orvane/pages/node_list/node_list_state.h"

namespace ov {

// The election of the TV catalogue: one best node per country by the nodes' feature codes, and
// one overall pick among them. Pure: works on the given nodes only.
class TvBestNodes {
public:
    struct Result {
        NodeList best;  // one per country, in the order of first appearance
        NodePtr pick;   // null when `best` is empty
    };

    // Feature codes "1", "2", "4" (each contained anywhere in the text) count one point each;
    // outside the China time zone a node carrying "333" scores 0.
    static int score(const QString &functionType, bool chinaTimeZone);

    // Gathers the "555" nodes of each country as the sub-nodes of its first node (that country
    // is then represented by its first node, unscored), scores the others into `streamingNUM`
    // and elects. In the China time zone the pick is the first "hk" best node (its first
    // sub-node when it has some), and the overall pick when there is none.
    static Result elect(const NodeList &nodes, bool chinaTimeZone);

    // The best node of the pass that starts from the last best node: the last when it scores
    // the highest, otherwise the first with the highest score.
    static NodePtr overallPick(const NodeList &best);
};

}  // namespace ov
