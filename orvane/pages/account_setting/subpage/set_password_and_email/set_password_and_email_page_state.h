#pragma once

#include <QMap>
#include <QString>

#include "orvane/pages/account_setting/subpage/change_password/change_password_page_state.h"

namespace ov {

// The service's verdict on an address: whether it may be bound, and its explanation.
struct EmailCheckVerdict {
    bool isValid = false;
    QString msg;
};

// The set password and e-mail form.
struct SetPasswordAndEmailPageState {
    PasswordInputState password;
    PasswordInputState again;
    QString email;
    bool isEmailError = false;
    QString emailErrorText;
    // One verdict per address as typed, kept for the page's life: an address is checked once.
    QMap<QString, EmailCheckVerdict> emailCheckCache;
};

}  // namespace ov
