#pragma once

#include <QList>

#include "orvane/pages/node_list/node_model.h"

namespace ov {

// The node list the engine picks a node from when the smart node needs a member: the node
// list's logic provides it; until it does, the list the service last sent (the stored one).
class NodeListSource {
public:
    virtual ~NodeListSource() = default;
    // Every node, in the service's order; empty when there is no list.
    virtual QList<NodeModel> nodes() const = 0;
};

// The node list as stored under "keyNodeList".
class StoredNodeListSource : public NodeListSource {
public:
    QList<NodeModel> nodes() const override;
};

}  // namespace ov
