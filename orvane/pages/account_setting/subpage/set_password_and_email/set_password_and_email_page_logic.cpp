#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page_logic.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include "engine/clock.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/account_setting/subpage/bind_email/email_binding_mail.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/routes.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/password_validator.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {
// Comes back after the request layer's own sign-out: nothing was done.
bool isSessionExpired(const QVariantMap &reply) {
    return reply.value(QStringLiteral("code")).toString() == QLatin1String("401");
}
}  // namespace

SetPasswordAndEmailPageLogic::SetPasswordAndEmailPageLogic(QObject *parent) : OVLogic(parent) {}

void SetPasswordAndEmailPageLogic::togglePasswordObscure() {
    state_.password.obscured = !state_.password.obscured;
    update({kFormUpdate});
}

void SetPasswordAndEmailPageLogic::toggleConfirmObscure() {
    state_.again.obscured = !state_.again.obscured;
    update({kFormUpdate});
}

void SetPasswordAndEmailPageLogic::checkPwd() {
    PasswordInputState &input = state_.password;
    input.error = !input.text.isEmpty() && !PasswordValidator::isValidNewPassword(input.text);
    input.errorText = input.error ? S::current().password_is_invalid() : QString();
    update({kFormUpdate});
}

void SetPasswordAndEmailPageLogic::checkConfirmPwd() {
    PasswordInputState &input = state_.again;
    input.error = !input.text.isEmpty() && input.text != state_.password.text;
    input.errorText = input.error ? S::current().signup_page_password_mismatch() : QString();
    update({kFormUpdate});
}

void SetPasswordAndEmailPageLogic::markEmail(bool error, const QString &text) {
    state_.isEmailError = error;
    state_.emailErrorText = text;
    update({kFormUpdate});
}

QCoro::Task<bool> SetPasswordAndEmailPageLogic::checkEmail() {
    const QString email = state_.email;
    if (email.isEmpty()) {
        markEmail(false, QString());
        co_return true;
    }
    if (!OVPassport::isEmailAddress(email)) {
        markEmail(true, S::current().signup_page_email_is_invalid());
        co_return false;
    }
    if (const auto cached = state_.emailCheckCache.constFind(email); cached != state_.emailCheckCache.constEnd()) {
        markEmail(!cached->isValid, cached->msg);
        co_return cached->isValid;
    }
    QPointer<SetPasswordAndEmailPageLogic> self(this);
    if (const auto running = checking_.constFind(email); running != checking_.constEnd()) {
        // The check under way answers for this address too.
        const QFuture<void> ended = *running;
        co_await ended;
        if (!self) co_return false;
        const auto verdict = state_.emailCheckCache.constFind(email);
        co_return verdict != state_.emailCheckCache.constEnd() && verdict->isValid;
    }

    QPromise<void> ending;
    ending.start();
    checking_.insert(email, ending.future());
    QVariantMap query;
    query.insert(QStringLiteral("email"), email);
    std::optional<QVariantMap> reply;
    {
        OVLoadingTicket loading;
        try {
            reply = co_await OVReqUtils::shared().get(kCheckEmailPath, query);
        } catch (const std::exception &) {
        }
    }
    // Whatever happens below, whoever waits on this check hears that it ended.
    ending.finish();
    if (!self) co_return false;
    checking_.remove(email);
    // No answer is no verdict: nothing is kept, so the address is asked about again later.
    if (!reply || isSessionExpired(*reply)) co_return false;
    EmailCheckVerdict verdict;
    const QVariant data = reply->value(QStringLiteral("data"));
    verdict.isValid = data.typeId() == QMetaType::Bool && data.toBool();
    const QVariant msg = reply->value(QStringLiteral("msg"));
    verdict.msg = msg.typeId() == QMetaType::QString ? msg.toString() : QString();
    state_.emailCheckCache.insert(email, verdict);
    // The input may hold another address by now (the box closed with Esc): its own check marks it.
    if (state_.email == email) markEmail(!verdict.isValid, verdict.msg);
    co_return verdict.isValid;
}

QCoro::Task<void> SetPasswordAndEmailPageLogic::verifyBtnTapped() {
    QPointer<SetPasswordAndEmailPageLogic> self(this);
    const S &s = S::current();
    // The focused input's check runs now; a check of the address that this starts answers
    // for the one below. The address's mark may still be an earlier address's: the check
    // below judges the address the input holds.
    if (clearFocus_) clearFocus_();
    if (state_.password.error || state_.again.error) co_return;
    if (state_.password.text.isEmpty()) {
        state_.password.error = true;
        state_.password.errorText = s.password_is_invalid();
        update({kFormUpdate});
        co_return;
    }
    if (state_.again.text.isEmpty()) {
        state_.again.error = true;
        state_.again.errorText = s.signup_page_password_mismatch();
        update({kFormUpdate});
        co_return;
    }
    bool usable = false;
    {
        OVLoadingTicket loading;
        usable = co_await checkEmail();
    }
    if (!self || !usable) co_return;

    const QString email = state_.email;
    QVariantMap body;
    body.insert(QStringLiteral("pwd"), OVCommonUtils::oveEncryptStr(state_.password.text));
    body.insert(QStringLiteral("pwdAgain"), OVCommonUtils::oveEncryptStr(state_.again.text));
    // The box stays up until the last request has ended, so Verify cannot be sent twice. From
    // here on nothing touches the controller: the user hears the outcome even when the page
    // has gone meanwhile.
    OVLoadingTicket loading;
    std::optional<QVariantMap> reply;
    try {
        reply = co_await OVReqUtils::shared().put(kSetPasswordPath, body);
    } catch (const std::exception &) {
        // The request layer has shown the service's message; the inputs stay.
        co_return;
    }
    if (!reply || isSessionExpired(*reply)) co_return;
    if (!email.isEmpty()) {
        const bool sent = co_await EmailBindingMail::request(email);
        loading.close();
        if (!sent) co_return;
        startDetached(OVUser::shared().fetchUserInfo(), "refreshing the account record");
        EmailBindingMail::showSentAlert();
        co_return;
    }
    loading.close();
    startDetached(OVUser::shared().fetchUserInfo(), "refreshing the account record");
    const QString message = reply->value(QStringLiteral("msg")).toString();
    OVToast::show(message.isEmpty() ? S::current().password_set_success() : message);
    Clock::shared().schedule(kBackDelay, qApp, [] { Routes::back(); });
}

}  // namespace ov

#include "moc_set_password_and_email_page_logic.cpp"
