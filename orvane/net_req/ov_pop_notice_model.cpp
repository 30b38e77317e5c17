/*
 * Converts the home page notice from and to JSON. Reading goes through one JsonReader, whose error
 * state is checked once after the last field, so a half-filled notice never reaches the caller.
 */
#include "orvane/net_req/ov_pop_notice_model.h"

#include "orvane/utils/json_reader.h"
#include "orvane/utils/outside_text.h"

namespace ov {

std::optional<OVPopNoticeModel> OVPopNoticeModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    OVPopNoticeModel notice;
    notice.noticeId = read.requiredInt(QStringLiteral("noticeId"));
    // The title and the button text are cut to the title limit; the content and url are taken
    // whole.
    notice.noticeTitle = cappedText(read.requiredText(QStringLiteral("noticeTitle")), ServiceTextLimits::kTitle);
    notice.noticeContent = read.requiredText(QStringLiteral("noticeContent"));
    notice.url = read.requiredText(QStringLiteral("url"));
    notice.popRate = read.requiredInt(QStringLiteral("popRate"));
    notice.button = cappedText(read.optText(QStringLiteral("button")), ServiceTextLimits::kTitle);
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return notice;
}

// A missing button is still written, as null, so the key is present in the output.
OrderedJson OVPopNoticeModel::toJson() const {
    return OrderedJson::Object{
        {"noticeId", noticeId},
        {"noticeTitle", noticeTitle},
        {"noticeContent", noticeContent},
        {"url", url},
        {"popRate", popRate},
        {"button", OrderedJson::orNull(button)},
    };
}

}  // namespace ov
