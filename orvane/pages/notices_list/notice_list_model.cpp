/*
 * Converts the notifications list from and to JSON, reading it all or nothing: one notice that
 * does not read makes the whole list fail instead of being left out.
 */
#include "orvane/pages/notices_list/notice_list_model.h"

#include "orvane/utils/json_reader.h"

namespace ov {

std::optional<NoticeListModel> NoticeListModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    NoticeListModel list;
    list.unread = read.requiredBool(QStringLiteral("unread"));
    const QJsonArray notices = read.requiredArray(QStringLiteral("notice"));
    // Checking ok() here skips the notices when a field above has already failed, so that first
    // error is the one reported.
    for (qsizetype i = 0; i < notices.size() && read.ok(); ++i) {
        const QString where = QStringLiteral("notice[%1]").arg(i);
        const QJsonValue element = notices.at(i);
        if (!element.isObject()) {
            read.fail(where, QStringLiteral("a map"));
            break;
        }
        QString noticeError;
        auto notice = NoticeModel::fromJson(element.toObject(), &noticeError);
        if (!notice) {
            // The notice's own error goes in brackets after its position: a fault in the third one
            // is reported for notice[2].
            read.fail(where, QStringLiteral("a notice (") + noticeError + QLatin1Char(')'));
            break;
        }
        list.notice << *notice;
    }
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return list;
}

OrderedJson NoticeListModel::toJson() const {
    OrderedJson::Array notices;
    for (const NoticeModel &item : notice) notices.push_back(item.toJson());
    return OrderedJson::Object{{"unread", unread}, {"notice", std::move(notices)}};
}

}  // namespace ov
