#pragma once

#include <QString>

namespace ov {

// What the approval sheet shows of the device that wants to sign in.
struct ScanConfirmPageState {
    QString deviceName;
    QString deviceInfo;
    QString systemVersion;
    // Relative to "assets/svg/".
    QString deviceIcon = QStringLiteral("passport/tv.svg");
};

}  // namespace ov
