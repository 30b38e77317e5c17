#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/pages/account_setting/subpage/change_password/change_password_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The change-password page's controller, alive as long as its page: checks the three inputs
// when they lose the focus, and on Verify changes the password, remembers the new sign-in, and
// signs this client out into the sign-in sheet. Views rebuild on "form".
class ChangePasswordPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kFormUpdate = QStringLiteral("form");
    static inline const QString kPath = QStringLiteral("/app/customer/ovupdatePwdud");
    static constexpr int kMaxLength = 16;

    explicit ChangePasswordPageLogic(QObject *parent = nullptr);

    ChangePasswordPageState &state() { return state_; }

    void checkCurrentPwd();
    // Run by both new-password inputs.
    void checkNewtPwd();
    void toggleLogoutAllDevices();
    // Decides on the marks left by the checks, then sends the change.
    QCoro::Task<void> verifyBtnTapped();

private:
    void mark(PasswordInputState &input, bool error, const QString &text);

    ChangePasswordPageState state_;
};

}  // namespace ov
