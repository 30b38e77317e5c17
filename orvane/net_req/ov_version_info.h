#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// The update record. Every field may be absent.
struct OVVersionInfo {
    std::optional<bool> update;  // an update exists
    // The offered version as the service sent it, of any kind; undefined when absent or null.
    // The update check requires a text (versionText()).
    QJsonValue version = QJsonValue(QJsonValue::Undefined);
    std::optional<QString> url;  // where to get it
    std::optional<bool> force;   // the update is mandatory
    std::optional<qint64> popRate;  // hours between reminders; -1: never
    std::optional<QString> details;  // release notes (HTML)

    // The version when it is a text.
    std::optional<QString> versionText() const;

    // None when a present value has another kind than its field; `error` names the field.
    static std::optional<OVVersionInfo> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
