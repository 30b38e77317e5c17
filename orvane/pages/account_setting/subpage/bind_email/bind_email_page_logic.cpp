/*
 * Runs the bind e-mail form: picks the wording, marks a bad address and asks for the binding mail.
 * Each step writes the state first and then sends the named update for the part that changed. An
 * empty address is let through when the focus leaves but refused on Verify.
 */
#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page_logic.h"

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/bind_email/email_binding_mail.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

BindEmailPageLogic::BindEmailPageLogic(QObject *parent) : OVLogic(parent) {}

void BindEmailPageLogic::onReady() {
    const S &s = S::current();
    const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
    // Without user info the account counts as having no address, which gives the "bind" wording.
    const bool hasEmail = info && info->hasEmail();
    state_.title = hasEmail ? s.change_email_page_title() : s.bind_email_page_title();
    state_.heading = hasEmail ? s.change_email_page_bind_email_and_verify() : s.bind_email_page_bind_email_and_verify();
    update({kTitleUpdate});
}

void BindEmailPageLogic::checkEmail() {
    const QString &email = state_.email;
    // Empty text clears the mark, so merely passing through the field shows no error.
    state_.isEmailError = !email.isEmpty() && !OVPassport::isEmailAddress(email);
    state_.emailErrorText = state_.isEmailError ? S::current().bind_email_page_email_invalid() : QString();
    update({kFormUpdate});
}

QCoro::Task<void> BindEmailPageLogic::verifyBtnTapped() {
    if (clearFocus_) clearFocus_();
    if (state_.email.isEmpty()) {
        state_.isEmailError = true;
        state_.emailErrorText = S::current().bind_email_page_email_invalid();
        update({kFormUpdate});
        co_return;
    }
    // Checked here too: the field may still have the focus, or never have had it.
    checkEmail();
    if (state_.isEmailError) co_return;
    // The page may go while the mail is asked for; nothing below touches it.
    bool sent = false;
    {
        // The inner block ends the ticket's life as soon as the answer is in, before the alert is
        // shown.
        OVLoadingTicket loading;
        sent = co_await EmailBindingMail::request(state_.email);
    }
    if (sent) EmailBindingMail::showSentAlert();
}

}  // namespace ov

#include "moc_bind_email_page_logic.cpp"
