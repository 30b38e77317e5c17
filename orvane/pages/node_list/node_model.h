#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One server node as the service describes it. A default-constructed node is the smart node
// (automatic selection): empty `country` and `ip`. Two nodes are the same node when their `ip`
// is equal. The grouping reuses node objects as group heads, so the group lists share nodes.
struct NodeModel {
    NodeModel() = default;

    QString area = QStringLiteral("Smart Mode");
    QString country;
    QString fromType;  // "4": a customized node
    qint64 port = 443;
    QString city = QStringLiteral("Smart Mode");
    QString ip;  // address or outbound tag; the node's identity
    QString countryName = smartNodeName();  // in the language current at construction
    QString functionType;  // comma-separated feature codes
    qint64 streamingNUM = 0;
    QString type = QStringLiteral("0");  // "1": a free node
    QString nodeType = QStringLiteral("0");
    QStringList functionTypeImgs;
    QString countryImg = QStringLiteral("assets/country_flag/SMODE.png");
    QString delayImg = QStringLiteral("new_node_list/net_signal_good.svg");
    qint64 delay = -1;  // -1: none received

    // Not serialised.
    bool isTesting = false;  // a latency test of the group this node heads is running
    QList<std::shared_ptr<NodeModel>> subCountries;  // on an area head: the area's country heads
    QList<std::shared_ptr<NodeModel>> subNodes;      // on a country head: the country's nodes

    // Text fields take the value's text form ("null" when missing); "port" must be a whole
    // number. None when a value has a kind the record cannot take; `error` names the field.
    // Safe on any thread: it reads no texts of the catalogue.
    static std::optional<NodeModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    // The stored fields, keys in their fixed order.
    OrderedJson toJson() const;

    static QString smartNodeName();

private:
    // For fromJson, which sets every name itself.
    struct Unnamed {};
    explicit NodeModel(Unnamed) : countryName() {}
};

}  // namespace ov
