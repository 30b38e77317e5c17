/*
 * Chooses the node to switch to by comparing measured delays, with the failed current node
 * competing as the starting value.
 */
#include "orvane/TV/home/tv_failover.h"

namespace ov {

namespace {
NodePtr lowestDelay(const NodePtr &current, const NodeList &candidates) {
    NodePtr pick = current;
    for (const NodePtr &candidate : candidates) {
        // A tie moves on to the later node: current 300 with candidates 200 and 200 gives the
        // second 200.
        if (!(pick->delay() < candidate->delay())) pick = candidate;
    }
    return pick;
}
}  // namespace

NodePtr TvFailover::pick(const NodePtr &current, const NodeList &candidates, bool chinaTimeZone) {
    if (chinaTimeZone) return lowestDelay(current, candidates);
    if (candidates.isEmpty()) return {};
    NodeList eligible;
    for (const NodePtr &candidate : candidates) {
        if (!candidate->functionType().contains(QLatin1String("333"))) eligible << candidate;
    }
    // The delay plays no part in this case.
    if (eligible.isEmpty()) return candidates.first();
    return lowestDelay(current, eligible);
}

}  // namespace ov
