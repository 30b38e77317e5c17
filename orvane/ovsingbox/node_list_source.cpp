/*
 * Reads the stored node list text on each call and decodes it; missing or undecodable text gives
 * an empty list.
 */
#include "orvane/ovsingbox/node_list_source.h"

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/prefs.h"

namespace ov {

QList<NodeModel> StoredNodeListSource::nodes() const {
    const QString stored = prefs::nodeList.value();
    if (stored.isEmpty()) return {};
    return NodeListDecoder::decode(stored).value_or(QList<NodeModel>{});
}

}  // namespace ov
