/*
 * Gives the engine copies of the controller's nodes, falling back to the stored list while the
 * controller is gone or empty.
 */
#include "orvane/pages/node_list/node_list_logic_source.h"

#include "orvane/pages/node_list/node_list_logic.h"

namespace ov {

QList<NodeModel> NodeListLogicSource::nodes() const {
    if (!logic_ || logic_->allNodes().isEmpty()) return stored_.nodes();
    QList<NodeModel> nodes;
    nodes.reserve(logic_->allNodes().size());
    for (const NodePtr &node : logic_->allNodes()) nodes << *node;
    return nodes;
}

}  // namespace ov
