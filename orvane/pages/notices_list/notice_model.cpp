/*
 * Converts one notice from and to JSON under the same six keys; the fields are read in a row, and
 * a single check at the end decides whether there is a notice at all.
 */
#include "orvane/pages/notices_list/notice_model.h"

#include "orvane/utils/json_reader.h"
#include "orvane/utils/outside_text.h"

namespace ov {

std::optional<NoticeModel> NoticeModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    NoticeModel notice;
    notice.noticeId = read.requiredInt(QStringLiteral("noticeId"));
    // The title is capped on reading, so toJson() writes the capped one; the content and the time
    // are not cut here.
    notice.noticeTitle = cappedText(read.requiredText(QStringLiteral("noticeTitle")), ServiceTextLimits::kTitle);
    notice.url = read.optText(QStringLiteral("url"));
    notice.readed = read.requiredBool(QStringLiteral("readed"));
    notice.noticeContent = read.requiredText(QStringLiteral("noticeContent"));
    notice.createTime = read.requiredText(QStringLiteral("createTime"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return notice;
}

// The url key is written even when the notice has no link.
OrderedJson NoticeModel::toJson() const {
    return OrderedJson::Object{
        {"noticeId", noticeId},
        {"noticeTitle", noticeTitle},
        {"url", OrderedJson::orNull(url)},
        {"readed", readed},
        {"noticeContent", noticeContent},
        {"createTime", createTime},
    };
}

}  // namespace ov
