/*
 * The default requests of the node list. The stored list comes from the decoding NodeListCache
 * shares; the fetches and the save hand back the OVAllReq task itself, so its result or exception
 * reaches the caller unchanged.
 */
#include "orvane/pages/node_list/node_list_requests.h"

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"

namespace ov {

QCoro::Task<std::optional<QList<NodeModel>>> NodeListRequests::storedNodes() {
    const NodeListCache::Decoded decoded = co_await NodeListCache::shared().stored();
    // No decoding and one marked empty give the same answer, none.
    if (!decoded || decoded->isEmpty) co_return std::nullopt;
    co_return decoded->nodes;
}

QCoro::Task<QList<NodeModel>> NodeListRequests::fetchNodes() { return OVAllReq::ovGetNodes(); }

QCoro::Task<std::optional<QList<NodeModel>>> NodeListRequests::fetchFavourites() { return OVAllReq::ovTryGetColNodes(); }

QCoro::Task<void> NodeListRequests::saveFavourites(QString nodesIp) {
    return OVAllReq::ovColNode({{QStringLiteral("nodesIp"), nodesIp}});
}

void NodeListRequests::startConfigurationBuild() {
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

}  // namespace ov
