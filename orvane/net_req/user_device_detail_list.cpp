/*
 * Turns one device entry of the service's JSON into a struct and back, with absent fields kept
 * apart from empty ones.
 */
#include "orvane/net_req/user_device_detail_list.h"

#include "orvane/utils/json_reader.h"
#include "orvane/utils/outside_text.h"

namespace ov {

std::optional<UserDeviceDetailList> UserDeviceDetailList::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    UserDeviceDetailList device;
    // Only this text and deviceDiyName are capped. The id is taken as it came, because equality
    // and qHash go by it and a shortened id could make two devices one.
    device.deviceInfo = cappedText(read.optText(QStringLiteral("deviceInfo")), ServiceTextLimits::kName);
    device.deviceId = read.optText(QStringLiteral("deviceId"));
    device.deviceType = read.optText(QStringLiteral("deviceType"));
    device.online = read.optText(QStringLiteral("online"));
    device.spare2 = read.optText(QStringLiteral("spare2"));
    device.deviceDiyName = cappedText(read.optText(QStringLiteral("deviceDiyName")), ServiceTextLimits::kName);
    // Asked once after all the reads: one wrong field discards the whole entry.
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return device;
}

OrderedJson UserDeviceDetailList::toJson() const {
    return OrderedJson::Object{
        {"deviceInfo", OrderedJson::orNull(deviceInfo)},
        {"deviceId", OrderedJson::orNull(deviceId)},
        {"deviceType", OrderedJson::orNull(deviceType)},
        {"online", OrderedJson::orNull(online)},
        {"spare2", OrderedJson::orNull(spare2)},
        {"deviceDiyName", OrderedJson::orNull(deviceDiyName)},
    };
}

}  // namespace ov
