#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "orvane/utils/observable_cell.h"
#include "orvane/utils/ordered_json.h"

namespace ov {

struct NodeModel;
using NodePtr = std::shared_ptr<NodeModel>;
using NodeList = QList<NodePtr>;

// One server node as the service describes it. A default-constructed node is the smart node
// (automatic selection): empty `country` and `ip`. Every field is a cell the views can watch
// (read `node.city()`, write `node.city = …`). The lists share node objects: the grouping
// makes the first node of a country its head and the first country head of an area the area's
// head, so one object can carry both lists. Two nodes are the same node when their `ip` is
// equal, never by identity.
struct NodeModel {
    NodeModel() = default;

    ObservableCell<QString> area{QStringLiteral("Smart Mode")};
    ObservableCell<QString> country;
    ObservableCell<QString> fromType;  // "4": a customized node
    ObservableCell<qint64> port{443};
    ObservableCell<QString> city{QStringLiteral("Smart Mode")};
    ObservableCell<QString> ip;  // address or outbound tag; the node's identity
    ObservableCell<QString> countryName{smartNodeName()};  // in the language current at construction
    ObservableCell<QString> functionType;  // comma-separated feature codes
    ObservableCell<qint64> streamingNUM{0};
    ObservableCell<QString> type{QStringLiteral("0")};  // "1": a free node
    ObservableCell<QString> nodeType{QStringLiteral("0")};
    ObservableCell<QStringList> functionTypeImgs;
    ObservableCell<QString> countryImg{QStringLiteral("assets/country_flag/SMODE.png")};
    ObservableCell<QString> delayImg{QStringLiteral("new_node_list/net_signal_good.svg")};
    ObservableCell<qint64> delay{-1};  // -1: none received

    // Not serialised.
    ObservableCell<bool> isTesting{false};  // a latency test of the group this node heads is running
    ObservableCell<NodeList> subCountries;  // on an area head: the area's country heads
    ObservableCell<NodeList> subNodes;      // on a country head: the country's nodes

    bool isSmart() const { return country().isEmpty(); }
    bool isFree() const { return type() == QLatin1String("1"); }
    bool isCustom() const { return fromType() == QLatin1String("4"); }
    // The same node: equal addresses.
    bool operator==(const NodeModel &other) const { return ip() == other.ip(); }

    // One copy of each text that many nodes of a list repeat (area, country, images…): a list of
    // tens of thousands of nodes would otherwise hold each of them once per node. For one thread.
    class TextPool {
    public:
        QString shared(QString text);
        QStringList shared(QStringList texts);

    private:
        QSet<QString> texts_;
        QSet<QStringList> lists_;
    };

    // Text fields take the value's text form ("null" when missing); "port" must be a whole
    // number. None when a value has a kind the record cannot take; `error` names the field.
    // With a pool, texts nodes repeat share its copies. Safe on any thread: it reads no texts of
    // the catalogue.
    static std::optional<NodeModel> fromJson(const QJsonObject &json, QString *error = nullptr, TextPool *pool = nullptr);
    // The stored fields, keys in their fixed order.
    OrderedJson toJson() const;

    static QString smartNodeName();

private:
    // For fromJson, which sets every name itself.
    struct Unnamed {};
    explicit NodeModel(Unnamed) : countryName() {}
};

}  // namespace ov
