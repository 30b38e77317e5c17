#pragma once

#include <QCoro/QCoroTask>

#include <functional>

#include "orvane/pages/passport/login/login_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The password sign-in page's controller: the form checks, the sign-in with its remembered
// password, and the ways to the sign-up and QR-code pages on the sheet's own navigator.
class LoginPageLogic : public OVLogic {
    Q_OBJECT

public:
    // Update ids: the marks and flags of the form; the texts filled from the remembered sign-in.
    static inline const QString kFormId = QStringLiteral("form");
    static inline const QString kFilledId = QStringLiteral("filled");

    using OVLogic::OVLogic;

    LoginPageState &state() { return state_; }
    const LoginPageState &state() const { return state_; }

    // Fills the form from the remembered sign-in: the account at once, the password when the
    // secret store answers, unless the user has typed one by then.
    QCoro::Task<void> onInit();
    // After the first frame: whether the sheet's navigator can go back.
    void onReady();

    void setAccount(const QString &text) { state_.account = text; }
    void setPassword(const QString &text);
    void checkUserName();
    void checkPassword();
    void toggleObscure();
    void toggleRemember();

    // Takes the focus away from the fields (their checks run then); the view installs it.
    void setClearFocus(std::function<void()> clearFocus) { clearFocus_ = std::move(clearFocus); }

    // Completes when the attempt and its remember steps are over.
    QCoro::Task<void> signBtnTapped();
    void forgetPasswordBtnTapped();
    void scanToLoginBtnTapped();
    void signupTapped();
    void backBtnTapped();

    // A digital account id: digits with an optional sign and decimals ("1e5", "inf" are not).
    static bool isNumber(const QString &text);

private:
    void takeFocus();

    LoginPageState state_;
    bool passwordTyped_ = false;
    std::function<void()> clearFocus_;
};

}  // namespace ov
