/*
 * Turns the service's account JSON into a typed record and back. One JsonReader gathers the
 * failures of all fields, so a wrong kind in a plain field or in a single device yields no record
 * at all. The uid and its enciphered form are handled as a pair: whichever arrives non-empty
 * produces the other. Writing leaves out the plain uid and the lists that are absent.
 */
#include "orvane/net_req/ov_user_info.h"

#include "orvane/utils/json_reader.h"
#include "orvane/utils/ov_common_utils.h"

namespace ov {

std::optional<OVUserInfo> OVUserInfo::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    OVUserInfo info;
    info.userName = read.optText(QStringLiteral("userName"));
    info.email = read.optText(QStringLiteral("email"));
    info.loginDeviceHave = read.optInt(QStringLiteral("loginDeviceHave"));
    info.loginDeviceAllow = read.optInt(QStringLiteral("loginDeviceAllow"));
    info.onlineDeviceHave = read.optInt(QStringLiteral("onlineDeviceHave"));
    info.onlineDeviceAllow = read.optInt(QStringLiteral("onlineDeviceAllow"));
    info.defaultPwd = read.optText(QStringLiteral("defaultPwd"));
    if (auto devices = read.optArray(QStringLiteral("userDeviceDetailList"))) {
        QList<UserDeviceDetailList> list;
        // The ok() test ends the loop before its first element when an earlier field has already
        // failed, since the record is lost anyway.
        for (qsizetype i = 0; i < devices->size() && read.ok(); ++i) {
            // The index goes into the reported name, so a bad third device is named
            // "userDeviceDetailList[2]".
            const QString where = QStringLiteral("userDeviceDetailList[%1]").arg(i);
            const QJsonValue element = devices->at(i);
            if (!element.isObject()) {
                read.fail(where, QStringLiteral("a map"));
                break;
            }
            QString deviceError;
            auto device = UserDeviceDetailList::fromJson(element.toObject(), &deviceError);
            if (!device) {
                read.fail(where, QStringLiteral("a device (") + deviceError + QLatin1Char(')'));
                break;
            }
            list << *device;
        }
        // After a break the list is incomplete, but the final check then returns no record. An
        // empty array gives a present, empty list, which is not the same as an absent one.
        info.userDeviceDetailList = list;
    }
    if (auto urls = read.optArray(QStringLiteral("urlList"))) {
        QStringList list;
        // Elements are turned into text instead of being checked, so an element of another kind
        // does not fail the record as a bad device does.
        for (const QJsonValue &url : *urls) list << JsonReader::textFormOf(url);
        info.urlList = list;
    }
    const auto uid = read.optText(QStringLiteral("uid"));
    const auto encryptUid = read.optText(QStringLiteral("encryptUid"));
    // A non-empty uid wins: when both arrive, the received encryptUid is ignored and computed anew
    // from the uid, which keeps the two in step. Empty texts count as absent, so with neither
    // usable both fields stay unset.
    if (uid && !uid->isEmpty()) {
        info.uid = uid;
        info.encryptUid = OVCommonUtils::oveEncryptStr(*uid);
    } else if (encryptUid && !encryptUid->isEmpty()) {
        info.encryptUid = encryptUid;
        info.uid = OVCommonUtils::ovSafeDecode(*encryptUid);
    }
    info.handshakeDomain = read.optText(QStringLiteral("handshakeDomain"));
    info.mode = read.optText(QStringLiteral("mode"));
    info.dns = read.optText(QStringLiteral("dns"));
    info.wdas = read.optText(QStringLiteral("wdas"));
    info.createTime = read.optText(QStringLiteral("createTime"));
    info.bannerClosed = read.optBool(QStringLiteral("bannerClosed"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return info;
}

OrderedJson OVUserInfo::toJson() const {
    OrderedJson::Object json{
        {"userName", OrderedJson::orNull(userName)},
        {"email", OrderedJson::orNull(email)},
        {"loginDeviceHave", OrderedJson::orNull(loginDeviceHave)},
        {"loginDeviceAllow", OrderedJson::orNull(loginDeviceAllow)},
        {"onlineDeviceHave", OrderedJson::orNull(onlineDeviceHave)},
        {"onlineDeviceAllow", OrderedJson::orNull(onlineDeviceAllow)},
        {"defaultPwd", OrderedJson::orNull(defaultPwd)},
    };
    // An absent list leaves its key out, while the plain fields keep theirs even when unset: a
    // record without both lists has 14 keys, one with both has 16. An empty list is still written,
    // as an empty array.
    if (userDeviceDetailList) {
        OrderedJson::Array devices;
        for (const UserDeviceDetailList &device : *userDeviceDetailList) devices.push_back(device.toJson());
        json.emplace_back("userDeviceDetailList", std::move(devices));
    }
    if (urlList) {
        OrderedJson::Array urls;
        for (const QString &url : *urlList) urls.emplace_back(url);
        json.emplace_back("urlList", std::move(urls));
    }
    // Code that sets uid directly must set encryptUid too, or the id is lost when the record is
    // written.
    json.emplace_back("encryptUid", OrderedJson::orNull(encryptUid));
    json.emplace_back("handshakeDomain", OrderedJson::orNull(handshakeDomain));
    json.emplace_back("mode", OrderedJson::orNull(mode));
    json.emplace_back("dns", OrderedJson::orNull(dns));
    json.emplace_back("wdas", OrderedJson::orNull(wdas));
    json.emplace_back("createTime", OrderedJson::orNull(createTime));
    json.emplace_back("bannerClosed", OrderedJson::orNull(bannerClosed));
    return json;
}

}  // namespace ov
