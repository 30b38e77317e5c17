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

// One decoding of a node list text as the service sends it and "keyNodeList" keeps it. Neither
// the text nor its deciphered JSON is kept when the nodes read: at tens of thousands of nodes
// each is tens of megabytes, and the nodes carry what readers need.
struct DecodedNodeList {
    QByteArray digest;     // of the text decoded: equal texts have equal digests
    bool isEmpty = true;  // the text was empty
    bool isBlank = true;  // the text was empty or a plain empty list, "[]"
    bool isList = false;  // the text deciphers to a JSON list (an empty text counts as one)
    // Every element read as a node, in list order; none when the text is not a list of nodes.
    // An empty text is an empty list.
    std::optional<QList<NodeModel>> nodes;
    QString error;  // why `nodes` is none
    // The list as the configuration build hands it to the conversion script (see
    // ConversionNodeList), made with the decoding so each build reuses it; empty for an empty
    // text.
    QString conversionNodes;
    // The text decoded, kept only when `nodes` is none: parseAgain() reads it.
    QString unreadSource;

    // The text deciphered and parsed again, for a list whose nodes do not all read; none when it
    // is not a JSON list. Safe on any thread.
    std::optional<QJsonArray> parseAgain() const;
};

// Decodes node lists on a worker thread and shares the result: the node list, the configuration
// build it starts and the fallback to the stored list all read the same decoding of a text
// instead of deciphering and parsing it again each. Keeps the newest decoding and the one of
// the stored list. Once the stored list is decoded and on disk, its text is let go of in
// memory: the decoding serves every reader, and the text is read back only when it changes.
// UI thread only.
class NodeListCache {
public:
    using Decoded = std::shared_ptr<const DecodedNodeList>;

    static NodeListCache &shared();

    // The decoding of `text`; a text decoded or being decoded already is not decoded again.
    QCoro::Task<Decoded> decode(QString text);
    // The decoding of what "keyNodeList" holds now.
    QCoro::Task<Decoded> stored();
    // Stores `text`, whose decoding is `decoded`, under "keyNodeList"; true when it is on disk.
    QCoro::Task<bool> store(QString text, Decoded decoded);

    // True when `decoded` is a decoding of the text "keyNodeList" holds now (an empty text
    // never is).
    QCoro::Task<bool> isStored(Decoded decoded);

    // Decodes on the calling thread; what decode() runs on its worker.
    static DecodedNodeList decodeNow(const QString &text);

private:
    void adoptStored(Decoded decoded, quint64 revision);

    QFuture<Decoded> future_;  // the newest decoding
    Decoded stored_;  // the decoding of "keyNodeList" at storedRevision_
    quint64 storedRevision_ = 0;
};

}  // namespace ov
