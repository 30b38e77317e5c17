#include "orvane/pages/node_list/node_list_requests.h"

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/sp_keys.h"
#include "orvane/utils/sp_util.h"

namespace ov {

std::optional<QList<NodeModel>> NodeListRequests::storedNodes() {
    const QString stored = SpUtil::getString(SPKeys::keyNodeList);
    if (stored.isEmpty()) return std::nullopt;
    return NodeListDecoder::decode(stored);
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
