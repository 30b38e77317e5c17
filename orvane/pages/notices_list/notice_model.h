#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One notice of the notifications list. Every field but `url` is required.
struct NoticeModel {
    qint64 noticeId = 0;
    QString noticeTitle;
    std::optional<QString> url;  // absent or empty: the notice links nowhere
    bool readed = false;         // the user has read it
    QString noticeContent;       // the body in HTML
    QString createTime;          // shown unchanged

    // None when a required value is missing or null, or any value has the wrong kind; `error`
    // names the field.
    static std::optional<NoticeModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
