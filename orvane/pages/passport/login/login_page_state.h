#pragma once

#include <QString>

namespace ov {

// What the password sign-in page shows; its controller changes it and names the change.
struct LoginPageState {
    QString account;
    bool isAccountError = false;
    QString accountErrorText;
    QString password;
    bool isPasswordError = false;
    QString passwordErrorText;
    bool isObscure = true;
    // Ticked at every opening, whatever was stored.
    bool isRememberPassword = true;
    // The sheet's navigator holds a page below this one.
    bool canPop = false;
};

}  // namespace ov
