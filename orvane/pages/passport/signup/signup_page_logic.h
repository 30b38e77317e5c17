#pragma once

#include <QCoro/QCoroTask>

#include <functional>

#include "orvane/pages/passport/signup/signup_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The sign-up page's controller. A guest (signed in to a device account without a password)
// sets the password of that account and may ask for the e-mail binding link; anyone else gets
// a new digital id and registers a new account, which signs the client in.
class SignupPageLogic : public OVLogic {
    Q_OBJECT

public:
    // Update ids: the marks and flags of the form; the digital id.
    static inline const QString kFormId = QStringLiteral("form");
    static inline const QString kAccountId = QStringLiteral("account");

    static inline const QString kGenRandomUserPath = QStringLiteral("/app/tourist/ovgenRandomUsergr");
    static inline const QString kCheckEmailPath = QStringLiteral("/app/tourist/ovcheckEmailcl");
    static inline const QString kCheckInviteCodePath = QStringLiteral("/app/tourist/ovcheckInviteCodece");
    static inline const QString kSetPasswordPath = QStringLiteral("/app/customer/ovsetPwdsd");
    static inline const QString kBindEmailLinkPath = QStringLiteral("/app/customer/ovgetBindEmailLinkgk");

    using OVLogic::OVLogic;

    SignupPageState &state() { return state_; }
    const SignupPageState &state() const { return state_; }

    // After the first frame: the guest's own id, or a new one asked for; whether the sheet's
    // navigator can go back.
    void onReady();
    QCoro::Task<void> fetchUserAccount();
    QCoro::Task<void> checkEmail();
    QCoro::Task<void> checkInvCode();
    void checkPwd();

    void setPassword(const QString &text) { state_.password = text; }
    void setConfirmPassword(const QString &text) { state_.confirmPassword = text; }
    void setEmail(const QString &text) { state_.email = text; }
    void setInviteCode(const QString &text) { state_.inviteCode = text; }
    void togglePasswordObscure();
    void toggleConfirmObscure();

    // Takes the focus away from the fields (their checks run then); the view installs it.
    void setClearFocus(std::function<void()> clearFocus) { clearFocus_ = std::move(clearFocus); }

    // Completes when the attempt is over.
    QCoro::Task<void> signupBtnTapped();
    void copyIDBtnTapped();
    void signinBtnTapped();
    void backBtnTapped();

private:
    // Answers of the two check paths, kept in `results` under `text`; false when the request
    // failed (nothing is kept then).
    QCoro::Task<bool> lookUp(QString path, QString queryKey, QString text, bool email);
    QCoro::Task<void> guestSignup();
    QCoro::Task<void> newAccountSignup();
    static void closeSheet();

    SignupPageState state_;
    std::function<void()> clearFocus_;
};

}  // namespace ov
