#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "orvane/pages/node_list/node_model.h"

namespace ov {

// One decoding of a node list text as the service sends it and "keyNodeList" keeps it. The
// deciphered JSON text is not kept: at tens of thousands of nodes it is tens of megabytes, and
// the nodes carry what readers need.
struct DecodedNodeList {
    QString source;  // the text decoded (normally enciphered)
    bool isList = false;  // `source` deciphers to a JSON list (an empty `source` counts as one)
    // Every element read as a node, in list order; none when `source` is not a list of nodes.
    // An empty `source` is an empty list.
    std::optional<QList<NodeModel>> nodes;
    QString error;  // why `nodes` is none
    // The list as the configuration build hands it to the conversion script (see
    // ConversionNodeList), made with the decoding so each build reuses it; empty for an empty
    // `source`.
    QString conversionNodes;

    // `source` deciphered and parsed again, for a list whose nodes do not all read; none when it
    // is not a JSON list. Safe on any thread.
    std::optional<QJsonArray> parseAgain() const;
};

// Decodes node lists on a worker thread and shares the result: the node list, the configuration
// build it starts and the fallback to the stored list all read the same decoding of a text
// instead of deciphering and parsing it again each. Keeps the newest decoding. UI thread only.
class NodeListCache {
public:
    using Decoded = std::shared_ptr<const DecodedNodeList>;

    static NodeListCache &shared();

    // The decoding of `text`; a text decoded or being decoded already is not decoded again.
    QCoro::Task<Decoded> decode(QString text);
    // The decoding of what "keyNodeList" holds now.
    QCoro::Task<Decoded> stored();

    // True when `decoded` is a decoding of the text "keyNodeList" holds now, known by its data
    // (a decoding of an unchanged list shares the stored text).
    static bool isStored(const Decoded &decoded);

    // Decodes on the calling thread; what decode() runs on its worker.
    static DecodedNodeList decodeNow(const QString &text);

private:
    QString text_;  // what future_ decodes; its data is shared with the stored value
    QFuture<Decoded> future_;
};

}  // namespace ov
