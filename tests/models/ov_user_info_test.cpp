/*
 * Checks how a user record is read from JSON and written back, with the uid leaving only in
 * enciphered form. The OVUserInfo tests parse raw JSON text, pass the object to fromJson and then
 * compare members or the exact bytes of the written text. A refused record comes back as an empty
 * optional, with an error text that starts with the offending field. The last test covers equality
 * and hashing of device entries, which a QSet of them depends on.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/utils/ov_common_utils.h"

using ov::OVCommonUtils;
using ov::OVUserInfo;
using ov::UserDeviceDetailList;

namespace {
// Malformed text parses to an empty object, which reads as a record with nothing set, so a typo in
// a literal is not reported here.
std::optional<OVUserInfo> read(const QByteArray &json, QString *error = nullptr) {
    return OVUserInfo::fromJson(QJsonDocument::fromJson(json).object(), error);
}
}  // namespace

TEST(OVUserInfo, UidIsEncipheredAndNeverWritten) {
    const auto info = read(R"({"uid":"42","userName":"10001"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->encryptUid, OVCommonUtils::oveEncryptStr("42"));
    const QByteArray written = info->toJson().toJson();
    EXPECT_FALSE(QJsonDocument::fromJson(written).object().contains("uid"));
    // Searches for the quoted value, because the bare digits 42 could turn up by chance inside the
    // cipher text.
    EXPECT_FALSE(written.contains("\"42\""));
    const auto back = OVUserInfo::fromJson(QJsonDocument::fromJson(written).object());
    ASSERT_TRUE(back);
    // The written text holds no uid key, so this value can only come from deciphering encryptUid.
    EXPECT_EQ(back->uid, QString("42"));
}

TEST(OVUserInfo, IdRules) {
    struct Case {
        QByteArray json;
        std::optional<QString> uid, encryptUid;
    };
    const QString cipher = OVCommonUtils::oveEncryptStr("7");
    // An empty uid gives way to the one deciphered from encryptUid, "7" here. Text that is no
    // cipher fills both members unchanged, and two empty strings leave both absent rather than
    // empty.
    const Case cases[] = {
        {R"({"uid":"","encryptUid":")" + cipher.toUtf8() + R"("})", QString("7"), cipher},
        {R"({"encryptUid":"plain-id"})", QString("plain-id"), QString("plain-id")},
        {R"({"uid":"","encryptUid":""})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto info = read(c.json);
        ASSERT_TRUE(info) << c.json.constData();
        EXPECT_EQ(info->uid, c.uid) << c.json.constData();
        EXPECT_EQ(info->encryptUid, c.encryptUid) << c.json.constData();
    }
}

TEST(OVUserInfo, WritesEveryFieldInOrderWithNullsForAbsentValues) {
    const auto empty = read("{}");
    ASSERT_TRUE(empty);
    // Compares text, since a QJsonObject sorts its keys and would hide a wrong order. The two list
    // keys are left out when absent, while the other keys show null.
    EXPECT_EQ(empty->toJson().toJson(),
              R"({"userName":null,"email":null,"loginDeviceHave":null,"loginDeviceAllow":null,)"
              R"("onlineDeviceHave":null,"onlineDeviceAllow":null,"defaultPwd":null,"encryptUid":null,)"
              R"("handshakeDomain":null,"mode":null,"dns":null,"wdas":null,"createTime":null,"bannerClosed":null})");

    const QByteArray full =
        R"({"userName":"u","email":"e@x","loginDeviceHave":1,"loginDeviceAllow":3,"onlineDeviceHave":0,)"
        R"("onlineDeviceAllow":2,"defaultPwd":"d","userDeviceDetailList":[{"deviceInfo":"PC","deviceId":"a",)"
        R"("deviceType":"2","online":"1","spare2":"12.0.0","deviceDiyName":"Desk"}],"urlList":["https://a/",5],)"
        R"("encryptUid":"plain","handshakeDomain":"h.example","mode":"m","dns":"223.5.5.5","wdas":"w","createTime":"t",)"
        R"("bannerClosed":false})";
    const auto info = read(full);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasEmail());
    // The only difference from the input is the number 5 in urlList, which is read as the text "5"
    // instead of failing the record.
    EXPECT_EQ(info->toJson().toJson(), QByteArray(full).replace(R"(,5])", R"(,"5"])"));
}

TEST(OVUserInfo, PresentValueOfAnotherKindMakesTheRecordUnreadable) {
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"userName":1})", "userName"},
        {R"({"loginDeviceAllow":"3"})", "loginDeviceAllow"},
        {R"({"onlineDeviceHave":1.5})", "onlineDeviceHave"},
        {R"({"onlineDeviceAllow":1e300})", "onlineDeviceAllow"},
        {R"({"onlineDeviceAllow":"3"})", "onlineDeviceAllow"},
        {R"({"bannerClosed":"false"})", "bannerClosed"},
        {R"({"uid":42})", "uid"},
        {R"({"urlList":"a"})", "urlList"},
        {R"({"userDeviceDetailList":{}})", "userDeviceDetailList"},
        {R"({"userDeviceDetailList":[{"deviceId":"a"},3]})", "userDeviceDetailList[1]"},
        {R"({"userDeviceDetailList":[{"deviceId":1}]})", "userDeviceDetailList[0]"},
    };
    for (const auto &[json, field] : cases) {
        QString error;
        EXPECT_FALSE(read(json, &error)) << json.constData();
        // The colon pins the whole name: without it, the plain userDeviceDetailList case would
        // also accept an error about one of its entries, such as userDeviceDetailList[1].
        EXPECT_TRUE(error.startsWith(QString(field) + ":")) << error.toStdString();
    }
}

TEST(OVUserInfo, NullValuesReadAsAbsent) {
    const auto info = read(R"({"userName":null,"onlineDeviceAllow":null,"userDeviceDetailList":null,"urlList":null,)"
                           R"("bannerClosed":null,"uid":null,"encryptUid":null})");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->userName);
    EXPECT_FALSE(info->onlineDeviceAllow);
    EXPECT_FALSE(info->userDeviceDetailList);
    EXPECT_FALSE(info->urlList);
    EXPECT_FALSE(info->bannerClosed);
    EXPECT_FALSE(info->uid);
}

TEST(UserDeviceDetailList, EqualAndHashedByDeviceId) {
    UserDeviceDetailList a, b, noId, otherNoId;
    a.deviceId = "id";
    a.deviceDiyName = "One";
    b.deviceId = "id";
    b.deviceDiyName = "Two";
    noId.deviceDiyName = "x";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(noId, otherNoId);
    EXPECT_FALSE(a == noId);
    // a and b share an id and collapse into one entry, and noId is the second. This needs equal
    // hashes for equal entries, or the set could keep both.
    EXPECT_EQ((QSet<UserDeviceDetailList>{a, b, noId}).size(), 2);
}
