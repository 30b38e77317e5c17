#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/pages/node_list/node_model.h"

namespace ov {

// The node list as the service sends it and the preference "keyNodeList" keeps it: a JSON list
// of node objects, normally enciphered with the string cipher (plain JSON passes unchanged).
// Safe on any thread.
class NodeListDecoder {
public:
    // Deciphers and parses `text`; none when the result is not a JSON list.
    static std::optional<QJsonArray> parse(const QString &text, QString *error = nullptr);
    // Parses deciphered `json`; none when it is not a JSON list.
    static std::optional<QJsonArray> parseJson(const QString &json, QString *error = nullptr);
    // Every element as a node, in list order; none when one is not a map or does not read.
    static std::optional<QList<NodeModel>> readNodes(const QJsonArray &list, QString *error = nullptr);
    // parse, then readNodes.
    static std::optional<QList<NodeModel>> decode(const QString &text, QString *error = nullptr);
};

}  // namespace ov
