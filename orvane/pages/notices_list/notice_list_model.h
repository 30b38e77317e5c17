#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/pages/notices_list/notice_model.h"
#include "orvane/utils/ordered_json.h"

namespace ov {

// The notifications list as the service sends it. A new model has unread notices and none
// listed.
struct NoticeListModel {
    bool unread = true;
    QList<NoticeModel> notice;

    // None when "unread" or "notice" is missing or of another kind, or a notice does not read;
    // `error` names the field.
    static std::optional<NoticeListModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
