#pragma once

#include <QString>

namespace ov {

// The My Account page's live values: the password row's title and red dot, and the account's
// device count.
struct AccountSettingPageState {
    QString passwordTitle;
    bool passwordRedDot = false;
    int deviceCount = 0;
};

}  // namespace ov
