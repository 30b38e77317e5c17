#include "orvane/pages/account_setting/subpage/change_password/change_password_page_logic.h"

#include <QPointer>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/route/routes.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/password_validator.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {
bool isExpiredSession(const QVariant &code) { return code.toString() == QLatin1String("401"); }
}  // namespace

ChangePasswordPageLogic::ChangePasswordPageLogic(QObject *parent) : OVLogic(parent) {}

void ChangePasswordPageLogic::mark(PasswordInputState &input, bool error, const QString &text) {
    input.error = error;
    input.errorText = error ? text : QString();
}

void ChangePasswordPageLogic::checkCurrentPwd() {
    const QString &text = state_.current.text;
    mark(state_.current, !text.isEmpty() && !PasswordValidator::isValidPassword(text), S::current().password_is_invalid());
    update({kFormUpdate});
}

void ChangePasswordPageLogic::checkNewtPwd() {
    const QString &fresh = state_.fresh.text;
    mark(state_.fresh, !fresh.isEmpty() && !PasswordValidator::isValidNewPassword(fresh), S::current().password_is_invalid());
    const QString &again = state_.again.text;
    mark(state_.again, !again.isEmpty() && again != fresh, S::current().signup_page_password_mismatch());
    update({kFormUpdate});
}

void ChangePasswordPageLogic::toggleLogoutAllDevices() {
    state_.logoutAllDevices = !state_.logoutAllDevices;
    update({kFormUpdate});
}

QCoro::Task<void> ChangePasswordPageLogic::verifyBtnTapped() {
    const S &s = S::current();
    if (state_.current.text.isEmpty()) {
        mark(state_.current, true, s.password_is_invalid());
        update({kFormUpdate});
        co_return;
    }
    if (state_.fresh.text.isEmpty()) {
        mark(state_.fresh, true, s.password_is_invalid());
        update({kFormUpdate});
        co_return;
    }
    if (state_.again.text.isEmpty()) {
        mark(state_.again, true, s.signup_page_password_mismatch());
        update({kFormUpdate});
        co_return;
    }
    // Blanks around the new password are refused even when its input still holds the focus.
    if (state_.fresh.text != state_.fresh.text.trimmed()) {
        mark(state_.fresh, true, s.password_is_invalid());
        update({kFormUpdate});
        co_return;
    }
    if (state_.current.error || state_.fresh.error || state_.again.error) co_return;

    QPointer<ChangePasswordPageLogic> self(this);
    const QString newPassword = state_.fresh.text;
    const QVariantMap body{{QStringLiteral("oldPwd"), OVCommonUtils::oveEncryptStr(state_.current.text)},
                           {QStringLiteral("newPwd"), OVCommonUtils::oveEncryptStr(newPassword)},
                           {QStringLiteral("newPwdAgain"), OVCommonUtils::oveEncryptStr(state_.again.text)},
                           {QStringLiteral("offline"), state_.logoutAllDevices}};
    std::optional<QVariantMap> reply;
    {
        OVLoadingTicket loading;
        try {
            reply = co_await OVReqUtils::shared().put(kPath, body);
        } catch (const std::exception &) {
            // The request layer has shown the service's message; the inputs stay.
            co_return;
        }
    }
    // An expired session has been handled by the request layer's own sign-out: nothing was
    // changed, so nothing is reported as done.
    if (!reply || isExpiredSession(reply->value(QStringLiteral("code")))) co_return;
    const OVUser &user = OVUser::shared();
    if (ReplyMap::isNumber200(reply->value(QStringLiteral("code"))) && user.userId()) {
        co_await RememberedPassword::shared().remember(*user.userId(), newPassword);
    }
    if (!self) co_return;
    const QString message = reply->value(QStringLiteral("msg")).toString();
    OVToast::show(message.isEmpty() ? S::current().password_set_success() : message);
    // This client signs out with the old session and in again; the page (and this controller)
    // goes with the Mine tab's return to its root, so nothing below touches it.
    Routes::untilToMainPage();
    co_await OVPassport::shared().signOut(true);
    co_await OVPassport::shared().login();
}

}  // namespace ov

#include "moc_change_password_page_logic.cpp"
