#pragma once

#include <QString>

namespace ov {

// One password input of the form: what was typed, its mark and whether it is hidden.
struct PasswordInputState {
    QString text;
    bool error = false;
    QString errorText;
    bool obscured = true;
};

// The change-password form.
struct ChangePasswordPageState {
    PasswordInputState current;
    PasswordInputState fresh;
    PasswordInputState again;
    bool logoutAllDevices = true;
};

}  // namespace ov
