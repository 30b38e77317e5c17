#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// The pop-up notice of the home page. Every field but `button` is required.
struct OVPopNoticeModel {
    qint64 noticeId = -1;
    QString noticeTitle;
    QString noticeContent;  // the address of the notice picture
    QString url;            // where a tap on the picture leads; may be empty
    qint64 popRate = 10000;  // hours between two showings of the same notice
    std::optional<QString> button;  // carried through

    // None when a required value is missing or null, or any value has the wrong kind; `error`
    // names the field.
    static std::optional<OVPopNoticeModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
