/*
 * Turns the portal service's JSON into a tree of entries and back, recursing through the nested
 * list, so a category carries its entries to whatever depth they were sent.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

#include <QJsonArray>

#include "orvane/utils/json_reader.h"

namespace ov {

namespace {
qint64 wholeOrZero(const QJsonObject &json, const QString &key) {
    return JsonReader::wholeNumber(json.value(key)).value_or(0);
}
// A value of another kind is dropped, not converted: a title sent as the number 12 reads as empty
// text.
QString textOrEmpty(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : QString();
}
}  // namespace

OverTheWallNavigationEntity OverTheWallNavigationEntity::fromJson(const QJsonObject &json) {
    OverTheWallNavigationEntity entity;
    entity.id = wholeOrZero(json, QStringLiteral("id"));
    entity.title = textOrEmpty(json, QStringLiteral("title"));
    entity.parentId = wholeOrZero(json, QStringLiteral("parentId"));
    entity.url = textOrEmpty(json, QStringLiteral("url"));
    entity.content = textOrEmpty(json, QStringLiteral("content"));
    const QJsonValue children = json.value(QStringLiteral("chidren"));
    if (children.isArray()) {
        QList<OverTheWallNavigationEntity> list;
        for (const QJsonValue &child : children.toArray())
            if (child.isObject()) list << fromJson(child.toObject());
        // Set once a list was seen, even an empty one, so "no list" stays distinct from "empty
        // list" in memory; toJson() writes both as an empty list.
        entity.chidren = std::move(list);
    }
    return entity;
}

OrderedJson OverTheWallNavigationEntity::toJson() const {
    OrderedJson::Array children;
    if (chidren)
        for (const OverTheWallNavigationEntity &child : *chidren) children.push_back(child.toJson());
    return OrderedJson::Object{
        {"id", id},
        {"title", title},
        {"parentId", parentId},
        {"url", url},
        {"content", content},
        {"chidren", std::move(children)},
    };
}

}  // namespace ov
