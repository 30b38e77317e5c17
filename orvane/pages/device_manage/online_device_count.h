#pragma once

#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/net_req/user_device_detail_list.h"

namespace ov {

// The account's device count that the Mine, My Account and My Device pages show: the devices
// of the account record, plus this device while it is connected and the record does not list it
// yet. UI thread only.
class OnlineDeviceCount {
public:
    static int of(const std::optional<OVUserInfo> &info, const UserDeviceDetailList &localDevice);
    // of() over the signed-in record and the home controller's record of this device.
    static int current();
    // The home controller's record of this device; empty while it is not connected or there is
    // no home controller.
    static UserDeviceDetailList localDevice();
    // True when `devices` holds an entry with the id `deviceId`.
    static bool lists(const QList<UserDeviceDetailList> &devices, const QString &deviceId);
};

}  // namespace ov
