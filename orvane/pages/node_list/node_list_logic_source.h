#pragma once

#include <QPointer>

#include "orvane/ovsingbox/node_list_source.h"

namespace ov {

class NodeListLogic;

// The engine's node list once the node-list controller runs: the nodes it holds, or the stored
// list while it holds none (before its first load, or after it is gone).
class NodeListLogicSource : public NodeListSource {
public:
    explicit NodeListLogicSource(NodeListLogic *logic) : logic_(logic) {}
    QList<NodeModel> nodes() const override;

private:
    QPointer<NodeListLogic> logic_;
    StoredNodeListSource stored_;
};

}  // namespace ov
