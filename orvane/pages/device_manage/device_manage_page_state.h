#pragma once

#include <QString>

namespace ov {

// The My Device page's header values: this device's id, known once the page is shown, and the
// account's device count.
struct DeviceManagePageState {
    QString currentDeviceId;
    int deviceCount = 0;
};

}  // namespace ov
