/*
 * Holds the account record behind the TV panel and runs account deletion and sign-out as
 * coroutines. The record is read once at creation and then replaced by user events. A button tap
 * opens a dialog; its confirm callback closes the dialog and starts the task, which goes on to the
 * sign-in sheet if it succeeds. A separate check vets the typed account name.
 */
#include "orvane/TV/options/account_controller.h"

#include <QPointer>
#include <QRegularExpression>

#include "orvane/TV/dialogs/tv_common_dialog.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_events_util.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

AccountController *AccountController::obtain() {
    if (auto *found = ControllerRegistry::shared().find<AccountController>()) return found;
    auto *made = ControllerRegistry::shared().put(std::make_unique<AccountController>());
    // onInit() runs for a newly made controller and not for one found, so repeated calls add no
    // second subscription.
    made->onInit();
    return made;
}

void AccountController::onInit() {
    getUserInfo();
    userInfo_ = OVEventsUtil::onUserInfoChanged([this](const UserInfoEvent &event) {
        // Signed out, or signed in without a record, gives an empty record rather than none, so
        // the old account's details do not linger.
        state.userInfo = event.isLoggedIn && event.userInfo ? event.userInfo : std::optional<OVUserInfo>(OVUserInfo{});
        update();
    });
}

void AccountController::getUserInfo() {
    const OVUser &user = OVUser::shared();
    if (user.isLoggedIn() && user.userInfo()) state.userInfo = user.userInfo();
}

QString AccountController::idLine() const {
    return S::current().mineId(state.userInfo ? state.userInfo->userName.value_or(QString()) : QString());
}

std::optional<QString> AccountController::emailLine() const {
    if (!state.userInfo || !state.userInfo->hasEmail()) return std::nullopt;
    return S::current().mineEmail(*state.userInfo->email);
}

void AccountController::deleteAccountBtnTapped() {
    const S &s = S::current();
    // The dialog's callback can run after the controller is gone, so it holds a guarded pointer
    // and not this.
    QPointer<AccountController> self(this);
    TvCommonDialog::show(s.account_settting_page_delete_account() + QLatin1Char('?'),
                         s.account_settting_page_delete_account_warn(), [] { TvCommonDialog::dismiss(); },
                         [self] {
                             TvCommonDialog::dismiss();
                             if (self) startDetached(self->confirmDelete(), "delete account");
                         });
}

void AccountController::loginOutBtnTapped() {
    const S &s = S::current();
    QPointer<AccountController> self(this);
    TvCommonDialog::show(s.account_settting_page_signout() + QLatin1Char('?'),
                         s.account_settting_page_logout_the_account(), [] { TvCommonDialog::dismiss(); },
                         [self] {
                             TvCommonDialog::dismiss();
                             if (self) startDetached(self->confirmSignOut(), "sign out");
                         });
}

QCoro::Task<void> AccountController::confirmDelete() {
    QPointer<AccountController> self(this);
    OVLoadingTicket loading;
    const bool deleted = co_await OVPassport::shared().deleteAccount();
    loading.close();
    // The controller may have been destroyed during the await; a refused deletion also stops here,
    // before the toast and the sign-out.
    if (!self || !deleted) co_return;
    OVToast::show(S::current().account_settting_page_delete_account_success());
    co_await OVPassport::shared().signOut(true);
    if (!self) co_return;
    startDetached(OVPassport::shared().login(), "sign-in sheet");
}

QCoro::Task<void> AccountController::confirmSignOut() {
    QPointer<AccountController> self(this);
    OVLoadingTicket loading;
    try {
        co_await OVPassport::shared().signOut(true);
    } catch (...) {
        // A failed sign-out closes the loading view and returns, so the sign-in sheet does not
        // open.
        loading.close();
        co_return;
    }
    loading.close();
    if (!self) co_return;
    startDetached(OVPassport::shared().login(), "sign-in sheet");
}

bool AccountLoginController::checkUserName() const {
    if (account.isEmpty()) return true;
    static const QRegularExpression email(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((([^<>()[\]\\.,;:\s@"]+(\.[^<>()[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,})))")));
    bool isNumber = false;
    account.toDouble(&isNumber);
    if (email.match(account).hasMatch() || isNumber) return true;
    OVToast::show(S::current().username_is_invalid());
    return false;
}

}  // namespace ov

#include "moc_account_controller.cpp"
