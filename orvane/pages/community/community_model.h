#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One community channel. The icon "email" marks the e-mail entry, whose link is an address to
// copy.
struct CommunityModelData {
    static inline const QString kEmailIcon = QStringLiteral("email");

    std::optional<QString> desc;
    std::optional<QString> icon;
    std::optional<QString> link;

    bool isEmail() const { return icon == kEmailIcon; }

    // None when a value is of another kind; `error` names it.
    static std::optional<CommunityModelData> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

// The reply of the community links: every field optional, each of one kind only.
struct CommunityModel {
    std::optional<qint64> code;
    std::optional<QList<CommunityModelData>> data;
    std::optional<QString> msg;

    // None when a value is of another kind or a channel is not a map; `error` names it.
    static std::optional<CommunityModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    // "code", "data" (only when present), "msg".
    OrderedJson toJson() const;
};

}  // namespace ov
