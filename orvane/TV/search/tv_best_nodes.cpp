/*
 * Reduces a node list to one representative per country and one overall pick. Nodes are grouped by
 * country, each group is represented either by its first node with sub-nodes or by its highest
 * score, and the pick is then taken from these representatives. The given nodes are modified on
 * the way: their sub-nodes and scores are rewritten.
 */
#include "orvane/TV/search/tv_best_nodes.h"

#include <QHash>
#include <QStringList>

namespace ov {

// "14" scores 2. "1333" scores 1 in the China time zone and 0 outside it.
int TvBestNodes::score(const QString &functionType, bool chinaTimeZone) {
    if (!chinaTimeZone && functionType.contains(QLatin1String("333"))) return 0;
    int points = 0;
    for (const char *code : {"1", "2", "4"}) {
        if (functionType.contains(QLatin1String(code))) ++points;
    }
    return points;
}

NodePtr TvBestNodes::overallPick(const NodeList &best) {
    if (best.isEmpty()) return {};
    NodePtr candidate = best.last();
    for (const NodePtr &node : best) {
        // Strictly greater, so scores 3, 1, 3 give the last node and 3, 3, 1 the first.
        if (node->streamingNUM() > candidate->streamingNUM()) candidate = node;
    }
    return candidate;
}

TvBestNodes::Result TvBestNodes::elect(const NodeList &nodes, bool chinaTimeZone) {
    QStringList countries;
    QHash<QString, NodeList> byCountry;
    for (const NodePtr &node : nodes) {
        // The hash has no order; this list keeps that of first appearance.
        if (!byCountry.contains(node->country())) countries << node->country();
        byCountry[node->country()] << node;
    }
    Result result;
    for (const QString &country : std::as_const(countries)) {
        const NodeList &members = byCountry[country];
        const NodePtr &first = members.first();
        NodeList children;
        for (const NodePtr &node : members) {
            if (node->functionType().contains(QLatin1String("555"))) children << node;
        }
        first->subNodes = children;
        if (!first->subNodes().isEmpty()) {
            result.best << first;
            continue;
        }
        NodePtr best = first;
        for (const NodePtr &node : members) {
            node->streamingNUM = score(node->functionType(), chinaTimeZone);
            // The first member is scored before any other is compared with it, and ties keep the
            // earlier node.
            if (node->streamingNUM() > best->streamingNUM()) best = node;
        }
        result.best << best;
    }
    result.pick = overallPick(result.best);
    if (chinaTimeZone) {
        for (const NodePtr &node : std::as_const(result.best)) {
            if (node->country() != QLatin1String("hk")) continue;
            result.pick = node->subNodes().isEmpty() ? node : node->subNodes().first();
            break;
        }
    }
    return result;
}

}  // namespace ov
