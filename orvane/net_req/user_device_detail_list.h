#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One device of the account. Two entries are the same device when their device ids are equal
// (two absent ids included).
struct UserDeviceDetailList {
    std::optional<QString> deviceInfo;
    std::optional<QString> deviceId;
    std::optional<QString> deviceType;
    std::optional<QString> online;
    std::optional<QString> spare2;
    std::optional<QString> deviceDiyName;

    // None when a present value is not a text; `error` names the field.
    static std::optional<UserDeviceDetailList> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;

    bool operator==(const UserDeviceDetailList &other) const { return deviceId == other.deviceId; }
};

inline size_t qHash(const UserDeviceDetailList &device, size_t seed = 0) {
    return device.deviceId ? qHash(*device.deviceId, seed) : seed;
}

}  // namespace ov
