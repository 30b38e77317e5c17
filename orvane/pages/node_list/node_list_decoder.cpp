/*
 * Turns the service's list text into nodes in two steps that can also be called apart: text to a
 * JSON array, then array to nodes. Each step answers none at its first failure and, if the caller
 * passed `error`, leaves the reason there; on success `error` is not written.
 */
#include "orvane/pages/node_list/node_list_decoder.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "orvane/utils/ov_common_utils.h"

namespace ov {

std::optional<QJsonArray> NodeListDecoder::parse(const QString &text, QString *error) {
    return parseJson(OVCommonUtils::ovSafeDecode(text), error);
}

// Empty input is no JSON document, so it ends as a parse error here, while "[]" gives an array of
// no elements. NodeListCache therefore answers an empty text before calling this.
std::optional<QJsonArray> NodeListDecoder::parseJson(const QString &json, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = QStringLiteral("node list: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray()) {
        if (error) *error = QStringLiteral("node list: expected a list");
        return std::nullopt;
    }
    return document.array();
}

// All or nothing: one unreadable element drops the nodes read before it. The index in the error
// counts from zero, so a bad third element is reported as "node 2". The pool is shared by the
// elements of one call and ends with it.
std::optional<QList<NodeModel>> NodeListDecoder::readNodes(const QJsonArray &list, QString *error) {
    QList<NodeModel> nodes;
    nodes.reserve(list.size());
    NodeModel::TextPool pool;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue element = list.at(i);
        if (!element.isObject()) {
            if (error) *error = QStringLiteral("node %1: expected a map").arg(i);
            return std::nullopt;
        }
        QString nodeError;
        auto node = NodeModel::fromJson(element.toObject(), &nodeError, &pool);
        if (!node) {
            if (error) *error = QStringLiteral("node %1: ").arg(i) + nodeError;
            return std::nullopt;
        }
        nodes << std::move(*node);
    }
    return nodes;
}

std::optional<QList<NodeModel>> NodeListDecoder::decode(const QString &text, QString *error) {
    const auto list = parse(text, error);
    if (!list) return std::nullopt;
    return readNodes(*list, error);
}

}  // namespace ov
