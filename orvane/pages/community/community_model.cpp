/*
 * Turns the reply with the community links into typed values and back into JSON with a fixed key
 * order. The outer parser hands each entry of "data" to the channel parser and adds its error to
 * its own. A failure anywhere gives no model at all, not a partly filled one.
 */
#include "orvane/pages/community/community_model.h"

#include <QJsonArray>

#include "orvane/utils/json_reader.h"

namespace ov {

std::optional<CommunityModelData> CommunityModelData::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    CommunityModelData channel;
    channel.desc = read.optText(QStringLiteral("desc"));
    channel.icon = read.optText(QStringLiteral("icon"));
    channel.link = read.optText(QStringLiteral("link"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return channel;
}

OrderedJson CommunityModelData::toJson() const {
    return OrderedJson::Object{
        {"desc", OrderedJson::orNull(desc)},
        {"icon", OrderedJson::orNull(icon)},
        {"link", OrderedJson::orNull(link)},
    };
}

std::optional<CommunityModel> CommunityModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    CommunityModel model;
    model.code = read.optInt(QStringLiteral("code"));
    if (const std::optional<QJsonArray> channels = read.optArray(QStringLiteral("data"))) {
        QList<CommunityModelData> list;
        // Stops at the first bad entry. If "code" has already failed, the body does not run; the
        // unfinished list is dropped with the model below.
        for (qsizetype i = 0; i < channels->size() && read.ok(); ++i) {
            const QString where = QStringLiteral("data[%1]").arg(i);
            // Checked first because toObject() turns a value of another kind into an empty object,
            // which would pass as a channel without fields.
            if (!channels->at(i).isObject()) {
                read.fail(where, QStringLiteral("a map"));
                break;
            }
            QString channelError;
            auto channel = CommunityModelData::fromJson(channels->at(i).toObject(), &channelError);
            if (!channel) {
                read.fail(where, QStringLiteral("a channel (") + channelError + QLatin1Char(')'));
                break;
            }
            list << *channel;
        }
        // An empty array is kept as an empty list, distinct from a missing "data": toJson() writes
        // the first as an empty array and leaves the key out for the second.
        model.data = std::move(list);
    }
    model.msg = read.optText(QStringLiteral("msg"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return model;
}

OrderedJson CommunityModel::toJson() const {
    OrderedJson::Object object{{"code", OrderedJson::orNull(code)}};
    if (data) {
        OrderedJson::Array channels;
        for (const CommunityModelData &channel : *data) channels.push_back(channel.toJson());
        object.push_back({"data", std::move(channels)});
    }
    object.push_back({"msg", OrderedJson::orNull(msg)});
    return object;
}

}  // namespace ov
