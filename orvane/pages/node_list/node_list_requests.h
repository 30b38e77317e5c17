#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/pages/node_list/node_model.h"

namespace ov {

// What the node list asks of the service and the engine; the service's requests by default.
class NodeListRequests {
public:
    virtual ~NodeListRequests() = default;
    // The list stored under "keyNodeList", decoded off the UI thread in the decoding the
    // configuration build shares; none when nothing is stored or it does not read.
    virtual QCoro::Task<std::optional<QList<NodeModel>>> storedNodes();
    // The service's list (the stored one when the service fails); throws when neither reads.
    virtual QCoro::Task<QList<NodeModel>> fetchNodes();
    // The favourites; none when the request fails or the reply is not a list of nodes.
    virtual QCoro::Task<std::optional<QList<NodeModel>>> fetchFavourites();
    // Replaces the whole favourite set with these addresses, joined by ","; throws on failure.
    virtual QCoro::Task<void> saveFavourites(QString nodesIp);
    // Rebuilds the engine configuration from the stored list, without waiting.
    virtual void startConfigurationBuild();
};

}  // namespace ov
