/*
 * Runs the account page's actions and keeps the values its view shows. Event bus messages refresh
 * the device count and the password row, and each refresh ends in a kRefreshList update that makes
 * the view rebuild. Signing out and deleting the account go through a confirmation alert, whose
 * right button starts the matching coroutine detached. Those coroutines may outlive the page, so
 * after their first await they work through shared services and local values rather than members.
 */
#include "orvane/pages/account_setting/account_setting_page_logic.h"

#include <QPointer>

#include "engine/clock.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/device_manage/online_device_count.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

AccountSettingPageLogic::AccountSettingPageLogic(QObject *parent)
    : OVLogic(parent), storeBuild_(OVCommonUtils::isReviewStorePackage()) {}

void AccountSettingPageLogic::onInit() {
    getOnLineDeviceCount();
    // The callback captures this unguarded, so the subscription must not outlast the controller;
    // keeping it in a member ties the two together.
    userInfoSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kOVUserInfoChangedNotification) getOnLineDeviceCount();
    });
}

void AccountSettingPageLogic::onReady() {
    setPasswordRow();
    // The title is stored as translated text, not as a key, so a language change has to set it
    // again.
    languageSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) setPasswordRow();
    });
}

void AccountSettingPageLogic::getOnLineDeviceCount() {
    state_.deviceCount = OnlineDeviceCount::current();
    update({kRefreshList});
}

void AccountSettingPageLogic::setPasswordRow() {
    const OVUser &user = OVUser::shared();
    const S &s = S::current();
    // Tourists are tested first, so they see the sign-up title whatever isSetPwd says. The red dot
    // marks both cases that still lack a password of their own.
    if (user.isTourists()) {
        state_.passwordTitle = s.login_page_signup();
        state_.passwordRedDot = true;
    } else if (user.isSetPwd()) {
        state_.passwordTitle = s.account_settting_page_change_password();
        state_.passwordRedDot = false;
    } else {
        state_.passwordTitle = s.set_password_page_set_password();
        state_.passwordRedDot = true;
    }
    update({kRefreshList});
}

QCoro::Task<void> AccountSettingPageLogic::passwordBtnTapped() {
    // Asks the user record at the time of the tap instead of relying on the row's title, which may
    // date from an earlier state.
    if (OVUser::shared().isTourists()) {
        co_await OVPassport::shared().login(true, false);
        co_return;
    }
    Routes::toNamed(Routes::changePassword);
}

QCoro::Task<void> AccountSettingPageLogic::switchAccountBtnTapped() {
    const bool switched = co_await OVPassport::shared().login(false, true);
    // A login that did not switch accounts leaves the user on this page.
    if (switched) Routes::untilToMainPage();
}

void AccountSettingPageLogic::deviceBtnTapped() { Routes::toNamed(Routes::deviceManage); }

void AccountSettingPageLogic::signoutBtnTapped() {
    const S &s = S::current();
    // The alert can still be open when the page goes; the guarded pointer then turns the
    // confirmation into a no-op.
    QPointer<AccountSettingPageLogic> self(this);
    CommonAlertOptions options;
    options.leftBtnTitle = s.dialog_btn_cancel();
    options.rightBtnTitle = s.confirm();
    options.rightTitleBtnColor = OVThemeManager::shared().tokens().color_text_warning();
    options.isDelDialog = true;
    options.rightBtnTapped = [self] {
        if (self) startDetached(self->signOut(), "sign-out");
    };
    CommonAlertWidget::show(s.account_settting_page_logout_the_account(), s.account_settting_page_signout() + QLatin1Char('?'),
                            options);
}

// Signing out ends the local session whatever the service answers; the Mine tab goes back to
// its root even when this page has gone meanwhile.
QCoro::Task<void> AccountSettingPageLogic::signOut() {
    OVLoadingTicket loading;
    try {
        co_await OVPassport::shared().signOut(true);
    } catch (const std::exception &) {
        co_return;
    }
    // Ends the loading indicator before the route changes, rather than when the coroutine
    // finishes.
    loading.close();
    Routes::untilToMainPage();
}

void AccountSettingPageLogic::deleteAccountBtnTapped() {
    // The view hides the row outside store builds, but the controller checks again for callers
    // that do not come through the row.
    if (!storeBuild_) return;
    const S &s = S::current();
    QPointer<AccountSettingPageLogic> self(this);
    CommonAlertOptions options;
    options.leftBtnTitle = s.dialog_btn_cancel();
    options.rightBtnTitle = s.confirm();
    options.rightTitleBtnColor = OVThemeManager::shared().tokens().color_text_warning();
    options.isDelDialog = true;
    options.rightBtnTapped = [self] {
        if (self) startDetached(self->deleteAccount(), "account deletion");
    };
    CommonAlertWidget::show(s.account_settting_page_delete_account_warn(),
                            s.account_settting_page_delete_account() + QLatin1Char('?'), options);
}

QCoro::Task<void> AccountSettingPageLogic::deleteAccount() {
    // Copied before the first await, because the controller may be gone by the time the pause is
    // needed.
    const std::chrono::milliseconds pause = deletePause_;
    bool deleted = false;
    {
        // The inner block ends the loading ticket before the toast or the early return.
        OVLoadingTicket loading;
        deleted = co_await OVPassport::shared().deleteAccount();
    }
    if (!deleted) co_return;
    OVToast::show(S::current().account_settting_page_delete_account_success());
    // The local session ends only after the service has confirmed the deletion; a refused deletion
    // returned above and leaves the user signed in.
    co_await OVPassport::shared().signOut(true);
    Routes::untilToMainPage();
    // With the default of 500 ms, the main page is on screen for half a second before the login
    // starts.
    auto pausing = Clock::shared().sleep(pause);
    co_await pausing;
    co_await OVPassport::shared().login();
}

}  // namespace ov

#include "moc_account_setting_page_logic.cpp"
