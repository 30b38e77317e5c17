#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The bind e-mail page's controller, alive as long as its page: checks the address when the
// input loses the focus and on Verify asks the service to mail the binding link. Views rebuild
// on "form" (marks) and "title".
class BindEmailPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kFormUpdate = QStringLiteral("form");
    static inline const QString kTitleUpdate = QStringLiteral("title");

    explicit BindEmailPageLogic(QObject *parent = nullptr);

    BindEmailPageState &state() { return state_; }

    // Title and heading by whether the account has an address already.
    void onReady();
    void setEmail(const QString &text) { state_.email = text; }
    void checkEmail();
    // Takes the focus from the input (its check runs then); the view installs it.
    void setClearFocus(std::function<void()> clearFocus) { clearFocus_ = std::move(clearFocus); }
    // Completes when the attempt is over.
    QCoro::Task<void> verifyBtnTapped();

private:
    BindEmailPageState state_;
    std::function<void()> clearFocus_;
};

}  // namespace ov
