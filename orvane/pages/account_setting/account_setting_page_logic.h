#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

#include "orvane/pages/account_setting/account_setting_page_state.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The My Account page's controller, alive as long as its page: the device count, the password
// row, switching account, signing out and (store builds) deleting the account. Views rebuild on
// "RefreshList".
class AccountSettingPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kRefreshList = QStringLiteral("RefreshList");

    explicit AccountSettingPageLogic(QObject *parent = nullptr);

    AccountSettingPageState &state() { return state_; }

    // Counts the devices and recounts on every change of the account record.
    void onInit();
    // Sets the password row and sets it again on every language change.
    void onReady();
    void getOnLineDeviceCount();
    void setPasswordRow();

    QCoro::Task<void> passwordBtnTapped();
    QCoro::Task<void> switchAccountBtnTapped();
    void deviceBtnTapped();
    // Ask first; the answers run signOut and deleteAccount.
    void signoutBtnTapped();
    void deleteAccountBtnTapped();
    QCoro::Task<void> signOut();
    QCoro::Task<void> deleteAccount();

    // The Delete Account row shows in store builds only; tests turn it on.
    bool showsDeleteAccount() const { return storeBuild_; }
    void setStoreBuild(bool storeBuild) { storeBuild_ = storeBuild; }
    // The pause between returning to the Mine page and the sign-in sheet after a deletion.
    void setDeletePause(std::chrono::milliseconds pause) { deletePause_ = pause; }

private:
    AccountSettingPageState state_;
    EventSubscription userInfoSubscription_;
    EventSubscription languageSubscription_;
    bool storeBuild_;
    std::chrono::milliseconds deletePause_{500};
};

}  // namespace ov
