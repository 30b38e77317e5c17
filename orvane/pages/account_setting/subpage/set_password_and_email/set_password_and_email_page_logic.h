#pragma once

#include <QFuture>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The set password and e-mail page's controller, alive as long as its page: checks the inputs
// when they lose the focus (the address with the service, once per address), and on Verify
// sets the account's password and, with an address, has the binding link mailed. Views
// rebuild on "form".
class SetPasswordAndEmailPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kFormUpdate = QStringLiteral("form");
    static inline const QString kCheckEmailPath = QStringLiteral("/app/tourist/ovcheckEmailcl");
    static inline const QString kSetPasswordPath = QStringLiteral("/app/customer/ovsetPwdsd");
    static constexpr std::chrono::milliseconds kBackDelay{1000};

    explicit SetPasswordAndEmailPageLogic(QObject *parent = nullptr);

    SetPasswordAndEmailPageState &state() { return state_; }

    void setPassword(const QString &text) { state_.password.text = text; }
    void setConfirmPassword(const QString &text) { state_.again.text = text; }
    void setEmail(const QString &text) { state_.email = text; }
    void togglePasswordObscure();
    void toggleConfirmObscure();

    void checkPwd();
    void checkConfirmPwd();
    // True when the address may be used: none typed, or the service agrees. Marks the input
    // while it still holds that address.
    // The service is asked once per address; a second check while one runs waits for it.
    QCoro::Task<bool> checkEmail();
    // Takes the focus from the inputs (their checks run then); the view installs it.
    void setClearFocus(std::function<void()> clearFocus) { clearFocus_ = std::move(clearFocus); }
    // Completes when the attempt is over.
    QCoro::Task<void> verifyBtnTapped();

private:
    void markEmail(bool error, const QString &text);

    SetPasswordAndEmailPageState state_;
    std::function<void()> clearFocus_;
    // The checks under way, by address; each future ends with its check.
    QHash<QString, QFuture<void>> checking_;
};

}  // namespace ov
