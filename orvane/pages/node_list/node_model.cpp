/*
 * Builds node records from the service's JSON and writes them back with the keys in a fixed order.
 * fromJson takes every field through one JsonReader, passes the repeating texts through the pool
 * if it got one, and gives a node only when the reader met no error. toJson reads the cells back
 * and leaves out the test flag and the sub-lists.
 */
#include "orvane/pages/node_list/node_model.h"

#include "orvane/generated/s.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/outside_text.h"

namespace ov {

QString NodeModel::smartNodeName() { return S::current().smart_node(); }

// Answers the copy kept from an earlier call, or keeps this one. Copies of a QString share their
// buffer, so a thousand nodes with country "JP" end up on one "JP".
QString NodeModel::TextPool::shared(QString text) {
    const auto found = texts_.constFind(text);
    if (found != texts_.cend()) return *found;
    texts_.insert(text);
    return text;
}

QStringList NodeModel::TextPool::shared(QStringList texts) {
    const auto found = lists_.constFind(texts);
    if (found != lists_.cend()) return *found;
    lists_.insert(texts);
    return texts;
}

std::optional<NodeModel> NodeModel::fromJson(const QJsonObject &json, QString *error, TextPool *pool) {
    JsonReader read(json);
    // Unnamed leaves countryName empty; the default would read S::current(), which must not happen
    // off the UI thread.
    NodeModel node{Unnamed{}};
    // City and address differ from node to node; the other texts mostly repeat.
    const auto repeated = [pool](auto value) { return pool ? pool->shared(std::move(value)) : value; };
    // cappedText runs before the pool, so its result is what gets compared and kept.
    node.area = repeated(cappedText(read.textForm(QStringLiteral("area")), ServiceTextLimits::kName));
    node.country = repeated(read.textForm(QStringLiteral("country")));
    node.fromType = repeated(read.textForm(QStringLiteral("fromType")));
    node.port = read.requiredInt(QStringLiteral("port"));
    node.city = cappedText(read.textForm(QStringLiteral("city")), ServiceTextLimits::kName);
    node.ip = read.textForm(QStringLiteral("ip"));
    node.countryName = repeated(cappedText(read.textForm(QStringLiteral("countryName")), ServiceTextLimits::kName));
    node.functionType = repeated(read.optText(QStringLiteral("functionType")).value_or(QString()));
    node.streamingNUM = read.optInt(QStringLiteral("streamingNUM")).value_or(0);
    node.type = repeated(read.textForm(QStringLiteral("type")));
    node.nodeType = repeated(read.textForm(QStringLiteral("nodeType")));
    if (auto images = read.optArray(QStringLiteral("functionTypeImgs"))) {
        QStringList texts;
        for (const QJsonValue &image : *images) texts << JsonReader::textFormOf(image);
        node.functionTypeImgs = repeated(std::move(texts));
    }
    // When the key is absent the class's default picture stays.
    if (auto image = read.optText(QStringLiteral("countryImg"))) node.countryImg = repeated(*image);
    if (auto image = read.optText(QStringLiteral("delayImg"))) node.delayImg = repeated(*image);
    node.delay = read.optInt(QStringLiteral("delay")).value_or(-1);
    // Asked once after all the reads: one bad field drops the whole node, so no half-filled one
    // gets out.
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return node;
}

OrderedJson NodeModel::toJson() const {
    OrderedJson::Array images;
    for (const QString &image : functionTypeImgs()) images.emplace_back(image);
    return OrderedJson::Object{
        {"area", area()},
        {"country", country()},
        {"fromType", fromType()},
        {"port", port()},
        {"city", city()},
        {"ip", ip()},
        {"countryName", countryName()},
        {"functionType", functionType()},
        {"type", type()},
        {"nodeType", nodeType()},
        {"delayImg", delayImg()},
        {"delay", delay()},
        {"streamingNUM", streamingNUM()},
        {"countryImg", countryImg()},
        {"functionTypeImgs", std::move(images)},
    };
}

}  // namespace ov
