#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

struct AccountState {
    std::optional<OVUserInfo> userInfo;
};

// The TV account panel's controller: the signed-in account shown (kept in step with the user
// record) and the two actions, each confirmed in the two-button dialog. Registered once.
// UI thread only.
class AccountController : public OVLogic {
    Q_OBJECT
public:
    static AccountController *obtain();

    AccountState state;

    void onInit();
    void getUserInfo();
    void deleteAccountBtnTapped();
    void loginOutBtnTapped();

    // The ID line; empty without a record or a name.
    QString idLine() const;
    // The e-mail line; none when the record has no e-mail.
    std::optional<QString> emailLine() const;

private:
    QCoro::Task<void> confirmDelete();
    QCoro::Task<void> confirmSignOut();

    EventSubscription userInfo_;
};

// The account check of the TV sign-in form: an e-mail address or a number, else a toast.
class AccountLoginController {
public:
    QString account;
    // True when the text passes (an empty text passes without a word).
    bool checkUserName() const;
};

}  // namespace ov
