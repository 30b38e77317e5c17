// The update record, the pop-up notice and the referral record.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/net_req/ov_pop_notice_model.h"
#include "orvane/net_req/ov_reward_info.h"
#include "orvane/net_req/ov_version_info.h"

using ov::OVPopNoticeModel;
using ov::OVRewardInfo;
using ov::OVVersionInfo;

namespace {

// Malformed text gives an empty object, which the update and referral records read without an
// error, so a mistyped literal has to show up in a later expectation.
QJsonObject parseRecord(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Reads `json` with Model::fromJson and checks that it fails naming `field`.
template <typename Model>
void expectFailure(const QByteArray &json, const char *field) {
    // Stays empty if the read succeeds, so an accepted record fails both expectations below.
    QString error;
    EXPECT_FALSE(Model::fromJson(parseRecord(json), &error)) << json.constData();
    EXPECT_TRUE(error.startsWith(QString(field) + ":")) << json.constData() << " -> " << error.toStdString();
}

// Reads `json`, writes it and expects `written` (the key order included).
template <typename Model>
void expectRoundTrip(const QByteArray &json, const QByteArray &written) {
    const auto model = Model::fromJson(parseRecord(json));
    // A failed ASSERT leaves only this helper; the calling test goes on with its next record.
    ASSERT_TRUE(model) << json.constData();
    EXPECT_EQ(model->toJson().toJson(), written) << json.constData();
    // Reading the written text and writing it again must change nothing, which also shows that the
    // nulls written for absent values are accepted on the way back in.
    const auto back = Model::fromJson(parseRecord(written));
    ASSERT_TRUE(back) << written.constData();
    EXPECT_EQ(back->toJson().toJson(), written);
}

}  // namespace

TEST(OVVersionInfo, WritesTheSixKeysInOrder) {
    // The input keys are shuffled, so the expected order can only come from the writer and not
    // from the text that was read.
    expectRoundTrip<OVVersionInfo>(
        R"({"details":"<p>x</p>","popRate":-1,"force":true,"url":"https://d/","version":"4.6.0","update":true})",
        R"({"update":true,"version":"4.6.0","url":"https://d/","force":true,"popRate":-1,"details":"<p>x</p>"})");
    expectRoundTrip<OVVersionInfo>(
        "{}", R"({"update":null,"version":null,"url":null,"force":null,"popRate":null,"details":null})");
}

TEST(OVVersionInfo, VersionIsKeptOfAnyKindAndIsATextOnlyWhenSent) {
    // Only a JSON string counts as a version text. A number or an array is accepted without
    // failing the record, yet versionText() stays empty for it, just as for null or a missing key.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {R"({"version":"4.6"})", QString("4.6")},
        {R"({"version":46})", std::nullopt},
        {R"({"version":[4,6]})", std::nullopt},
        {R"({"version":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto &[json, text] : cases) {
        const auto info = OVVersionInfo::fromJson(parseRecord(json));
        ASSERT_TRUE(info) << json.constData();
        EXPECT_EQ(info->versionText(), text) << json.constData();
    }
    const auto number = OVVersionInfo::fromJson(parseRecord(R"({"version":46})"));
    // The raw value survives the round trip: 46 is written as a number, neither quoted nor
    // replaced by null.
    EXPECT_TRUE(number->toJson().toJson().contains(R"("version":46,)"));
}

TEST(OVVersionInfo, ValuesOfTheWrongKindFailTheRecord) {
    expectFailure<OVVersionInfo>(R"({"update":"true"})", "update");
    expectFailure<OVVersionInfo>(R"({"url":1})", "url");
    // Kinds are not converted: 0 does not pass for false, nor "true" for true in the case above.
    expectFailure<OVVersionInfo>(R"({"force":0})", "force");
    expectFailure<OVVersionInfo>(R"({"popRate":"24"})", "popRate");
    // popRate has to be a whole number that fits its integer type, so both a fraction and 1e300
    // are refused rather than cut down.
    expectFailure<OVVersionInfo>(R"({"popRate":1.5})", "popRate");
    expectFailure<OVVersionInfo>(R"({"popRate":1e300})", "popRate");
    expectFailure<OVVersionInfo>(R"({"details":{}})", "details");
}

TEST(OVPopNoticeModel, ReadsAndWritesTheTableOrder) {
    // The button is optional and comes out as null when it was not sent. An empty url is a valid
    // value, because a required key must be present but may be empty.
    expectRoundTrip<OVPopNoticeModel>(
        R"({"popRate":24,"url":"","noticeContent":"https://i/p.png","noticeTitle":"T","noticeId":7})",
        R"({"noticeId":7,"noticeTitle":"T","noticeContent":"https://i/p.png","url":"","popRate":24,"button":null})");
    expectRoundTrip<OVPopNoticeModel>(
        R"({"noticeId":1,"noticeTitle":"","noticeContent":"","url":"u","popRate":0,"button":"Go"})",
        R"({"noticeId":1,"noticeTitle":"","noticeContent":"","url":"u","popRate":0,"button":"Go"})");
}

TEST(OVPopNoticeModel, MissingNullOrMistypedRequiredValuesFail) {
    // Kept without braces so that a case can append one more key before closing the object.
    const QByteArray full = R"("noticeId":7,"noticeTitle":"T","noticeContent":"c","url":"u","popRate":24)";
    // Each required key missing, then null, then of another kind.
    const std::pair<const char *, const char *> fields[] = {
        {"noticeId", "\"7\""}, {"noticeTitle", "1"}, {"noticeContent", "[]"}, {"url", "false"}, {"popRate", "2.5"}};
    for (const auto &[field, wrong] : fields) {
        const auto without = [&](const QByteArray &value) {
            QJsonObject o = parseRecord("{" + full + "}");
            // An empty value removes the key. Any other value is wrapped in brackets, as
            // QJsonDocument parses only an array or object at the top level, and then taken out
            // again: 2.5 becomes [2.5] and its first element replaces the field.
            if (value.isEmpty()) o.remove(field);
            else o.insert(field, QJsonDocument::fromJson("[" + value + "]").array().first());
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        expectFailure<OVPopNoticeModel>(without({}), field);
        expectFailure<OVPopNoticeModel>(without("null"), field);
        expectFailure<OVPopNoticeModel>(without(wrong), field);
    }
    // Being optional lets the button be null or missing, but a value of another kind still fails
    // the whole record.
    expectFailure<OVPopNoticeModel>("{" + full + R"(,"button":3})", "button");
    EXPECT_TRUE(OVPopNoticeModel::fromJson(parseRecord("{" + full + R"(,"button":null})")));
}

TEST(OVPopNoticeModel, NewModelHasTheInitialValues) {
    // A model built without fromJson already holds a value for each required key, so it can be
    // written at once; only the button is null.
    EXPECT_EQ(OVPopNoticeModel().toJson().toJson(),
              R"({"noticeId":-1,"noticeTitle":"","noticeContent":"","url":"","popRate":10000,"button":null})");
}

TEST(OVRewardInfo, AllAbsentOrAllSentRoundTripsInOrder) {
    expectRoundTrip<OVRewardInfo>("{}", R"({"sonsCount":null,"rewardsCount":null,"hasUpper":null,"referUserName":null})");
    expectRoundTrip<OVRewardInfo>(R"({"referUserName":"80000002","hasUpper":true,"rewardsCount":72,"sonsCount":3})",
                                  R"({"sonsCount":3,"rewardsCount":72,"hasUpper":true,"referUserName":"80000002"})");
}

TEST(OVRewardInfo, ValuesOfTheWrongKindFailTheRecord) {
    expectFailure<OVRewardInfo>(R"({"sonsCount":"3"})", "sonsCount");
    expectFailure<OVRewardInfo>(R"({"rewardsCount":9.5})", "rewardsCount");
    // -1e19 lies below the smallest 64-bit integer, about -9.22e18, so it must be refused instead
    // of wrapping to some other count.
    expectFailure<OVRewardInfo>(R"({"rewardsCount":-1e19})", "rewardsCount");
    expectFailure<OVRewardInfo>(R"({"hasUpper":1})", "hasUpper");
    // A name made of digits still has to arrive as text; the number is not turned into a string.
    expectFailure<OVRewardInfo>(R"({"referUserName":80000002})", "referUserName");
    // Null reads as absent rather than as a wrong kind, so the record itself is still returned.
    const auto nulls = OVRewardInfo::fromJson(parseRecord(R"({"sonsCount":null,"hasUpper":null})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->sonsCount);
    EXPECT_FALSE(nulls->hasUpper);
}
