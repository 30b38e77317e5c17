#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One installed package as the device reports it, and its cached JSON form (keys in a fixed
// order, the icon as base64).
struct InstalledAppRecord {
    // Written into every cached record; never read.
    static inline const QString kPlatformType = QStringLiteral("linux");

    QString name;
    std::optional<QByteArray> icon;
    QString packageName;
    QString versionName = QStringLiteral("1.0.0");
    qint64 versionCode = 1;
    qint64 installedTimestamp = 0;
    bool isLaunchableApp = false;
    bool isSystemApp = false;

    bool operator==(const InstalledAppRecord &) const = default;

    OrderedJson toJson() const;
    // None when a required field is missing or a field has the wrong type.
    static std::optional<InstalledAppRecord> fromJson(const QJsonObject &json);

    static OrderedJson toJsonList(const QList<InstalledAppRecord> &records);
    // None unless every element is an object that reads.
    static std::optional<QList<InstalledAppRecord>> fromJsonList(const QJsonArray &json);
};

}  // namespace ov
