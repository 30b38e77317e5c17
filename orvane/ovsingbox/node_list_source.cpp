#include "orvane/ovsingbox/node_list_source.h"

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/sp_keys.h"
#include "orvane/utils/sp_util.h"

namespace ov {

QList<NodeModel> StoredNodeListSource::nodes() const {
    const QString stored = SpUtil::getString(SPKeys::keyNodeList);
    if (stored.isEmpty()) return {};
    return NodeListDecoder::decode(stored).value_or(QList<NodeModel>{});
}

}  // namespace ov
