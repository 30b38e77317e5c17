/*
 * Counts the account's devices from the signed-in record and the home controller's local device,
 * adding the latter only when its id is not in the record.
 */
#include "orvane/pages/device_manage/online_device_count.h"

#include "orvane/pages/home/home_page_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

bool OnlineDeviceCount::lists(const QList<UserDeviceDetailList> &devices, const QString &deviceId) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const UserDeviceDetailList &device) { return device.deviceId == deviceId; });
}

// With A and B recorded, a local C gives 3, while a local B or one without an id gives 2. No
// record and a local C gives 1.
int OnlineDeviceCount::of(const std::optional<OVUserInfo> &info, const UserDeviceDetailList &localDevice) {
    const QList<UserDeviceDetailList> devices =
        info && info->userDeviceDetailList ? *info->userDeviceDetailList : QList<UserDeviceDetailList>();
    int count = int(devices.size());
    // The record may not list this device yet while it is connected.
    if (localDevice.deviceId && !lists(devices, *localDevice.deviceId)) ++count;
    return count;
}

int OnlineDeviceCount::current() { return of(OVUser::shared().userInfo(), localDevice()); }

UserDeviceDetailList OnlineDeviceCount::localDevice() {
    HomePageLogic *home = ControllerRegistry::shared().find<HomePageLogic>();
    return home ? home->state().localDevice : UserDeviceDetailList{};
}

}  // namespace ov
