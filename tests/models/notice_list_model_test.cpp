/*
 * Checks the reading and writing of the notice list and of single notices. Reading is strict:
 * apart from a notice's url, each value must be present and of the right kind, and one bad notice
 * fails the whole list. Errors begin with the field, or with the list position when the fault lies
 * inside a notice.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/pages/notices_list/notice_list_model.h"

using ov::NoticeListModel;
using ov::NoticeModel;

namespace {
QJsonObject parseNotice(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Its keys stand in the order in which a notice is written, because the round trip compares this
// text byte for byte. The field checks also use it as their complete starting object.
const QByteArray kNotice =
    R"({"noticeId":12,"noticeTitle":"New","url":"https://n/12","readed":false,"noticeContent":"<p>x</p>","createTime":"2024-05-02 09:30:00"})";
}  // namespace

TEST(NoticeListModel, RoundTripKeepsKeyOrderAndTheListOrder) {
    // The first notice has a url and the second a null one, so both states pass through the round
    // trip.
    const QByteArray json = R"({"unread":false,"notice":[)" + kNotice +
                            R"(,{"noticeId":11,"noticeTitle":"Old","url":null,"readed":true,"noticeContent":"","createTime":"t"}]})";
    const auto list = NoticeListModel::fromJson(parseNotice(json));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->notice.size(), 2);
    EXPECT_EQ(list->notice[0].url, QString("https://n/12"));
    EXPECT_FALSE(list->notice[1].url);
    EXPECT_EQ(list->toJson().toJson(), json);

    // The keys arrive in reverse and without url; they are written in the fixed order, with the
    // absent url as null.
    const auto shuffled = NoticeModel::fromJson(
        parseNotice(R"({"createTime":"t","noticeContent":"c","readed":true,"noticeTitle":"T","noticeId":1})"));
    ASSERT_TRUE(shuffled);
    EXPECT_EQ(shuffled->toJson().toJson(),
              R"({"noticeId":1,"noticeTitle":"T","url":null,"readed":true,"noticeContent":"c","createTime":"t"})");
}

TEST(NoticeListModel, NewModelHasUnreadNoticesAndNoneListed) {
    // Unread is true by default, although reading never assumes it: a list without the key is
    // refused.
    EXPECT_EQ(NoticeListModel().toJson().toJson(), R"({"unread":true,"notice":[]})");
}

TEST(NoticeListModel, RequiredValuesAndKindsAreChecked) {
    // The text "false" does not count as a boolean. In the case with "x" a valid notice comes
    // first, so the error names notice[1]. The last case shows that url may be absent or null, but
    // not a number.
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"notice":[]})", "unread"},
        {R"({"unread":null,"notice":[]})", "unread"},
        {R"({"unread":"false","notice":[]})", "unread"},
        {R"({"unread":true})", "notice"},
        {R"({"unread":true,"notice":null})", "notice"},
        {R"({"unread":true,"notice":{}})", "notice"},
        {R"({"unread":true,"notice":[)" + kNotice + R"(,"x"]})", "notice[1]"},
        {R"({"unread":true,"notice":[{"noticeTitle":"T","readed":true,"noticeContent":"","createTime":""}]})", "notice[0]"},
        {R"({"unread":true,"notice":[{"noticeId":1,"noticeTitle":"T","url":5,"readed":true,"noticeContent":"","createTime":""}]})", "notice[0]"},
    };
    for (const auto &[json, field] : cases) {
        QString error;
        EXPECT_FALSE(NoticeListModel::fromJson(parseNotice(json), &error)) << json.constData();
        EXPECT_TRUE(error.startsWith(QString(field) + ":")) << json.constData() << " -> " << error.toStdString();
    }
}

TEST(NoticeModel, EachRequiredFieldMissingNullOrMistypedFails) {
    // The url is left out because it may be missing or null.
    const char *fields[] = {"noticeId", "noticeTitle", "readed", "noticeContent", "createTime"};
    const QJsonObject full = parseNotice(kNotice);
    for (const char *field : fields) {
        // Each of the five fields is tried in three ways, fifteen in all; an object serves as the
        // wrong kind because none of them accepts one.
        for (const QJsonValue &replacement : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null),
                                             QJsonValue(QJsonObject{})}) {
            // A fresh copy per round keeps a single fault in the object, so the error can only
            // name that field.
            QJsonObject o = full;
            if (replacement.isUndefined()) o.remove(field);
            else o.insert(field, replacement);
            QString error;
            EXPECT_FALSE(NoticeModel::fromJson(o, &error)) << field;
            EXPECT_TRUE(error.startsWith(QString(field) + ":")) << field << " -> " << error.toStdString();
        }
    }
    // 1e300 is a number and so of the right kind, but no integer id can hold it; it must fail
    // rather than be cut down.
    QJsonObject huge = full;
    huge.insert("noticeId", 1e300);
    EXPECT_FALSE(NoticeModel::fromJson(huge));
}
