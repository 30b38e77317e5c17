#pragma once

#include <QMap>
#include <QString>

namespace ov {

// The service's answer to an e-mail or invitation-code check.
struct SignupCheckResult {
    bool isValid = false;
    QString msg;
};

// What the sign-up page shows; its controller changes it and names the change.
struct SignupPageState {
    // One answer per text as typed, kept for the page's life: a text is checked once.
    QMap<QString, SignupCheckResult> emailCheckResults;
    QMap<QString, SignupCheckResult> inviteCodeCheckResults;
    QString password;
    bool isPasswordError = false;
    QString passwordErrorText;
    bool isPasswordObscure = true;
    QString confirmPassword;
    bool isConfirmError = false;
    QString confirmErrorText;
    bool isConfirmObscure = true;
    QString email;
    bool isEmailError = false;
    QString emailErrorText;
    QString inviteCode;
    bool isInviteCodeError = false;
    QString inviteCodeErrorText;
    // The digital id the account has (a guest) or will get.
    QString accountId;
    bool canPop = false;
};

}  // namespace ov
