#include "orvane/pages/node_list/node_model.h"

#include "orvane/generated/s.h"
#include "orvane/utils/json_reader.h"

namespace ov {

QString NodeModel::smartNodeName() { return S::current().smart_node(); }

std::optional<NodeModel> NodeModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    NodeModel node{Unnamed{}};
    node.area = read.textForm(QStringLiteral("area"));
    node.country = read.textForm(QStringLiteral("country"));
    node.fromType = read.textForm(QStringLiteral("fromType"));
    node.port = read.requiredInt(QStringLiteral("port"));
    node.city = read.textForm(QStringLiteral("city"));
    node.ip = read.textForm(QStringLiteral("ip"));
    node.countryName = read.textForm(QStringLiteral("countryName"));
    node.functionType = read.optText(QStringLiteral("functionType")).value_or(QString());
    node.streamingNUM = read.optInt(QStringLiteral("streamingNUM")).value_or(0);
    node.type = read.textForm(QStringLiteral("type"));
    node.nodeType = read.textForm(QStringLiteral("nodeType"));
    if (auto images = read.optArray(QStringLiteral("functionTypeImgs"))) {
        QStringList texts;
        for (const QJsonValue &image : *images) texts << JsonReader::textFormOf(image);
        node.functionTypeImgs = std::move(texts);
    }
    if (auto image = read.optText(QStringLiteral("countryImg"))) node.countryImg = *image;
    if (auto image = read.optText(QStringLiteral("delayImg"))) node.delayImg = *image;
    node.delay = read.optInt(QStringLiteral("delay")).value_or(-1);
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
