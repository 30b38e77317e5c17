/*
 * Drives sign-up from the first display to the closing of the sheet. onReady settles the account
 * id: a guest's own one, or a new one from fetchUserAccount. The field checks set error marks in
 * state_, with the service's answers cached per text by lookUp. signupBtnTapped reads those marks,
 * then branches to guestSignup, which sets a password on the existing account, or to
 * newAccountSignup, which registers the id. Changes reach the page through update with kFormId or
 * kAccountId.
 */
#include "orvane/pages/passport/signup/signup_page_logic.h"

#include <QPointer>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_base_response.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/pages/passport/signup/signup_gen_random_user_model.h"
#include "orvane/utils/alert_presenter.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/password_validator.h"
#include "orvane/utils/service_ui.h"

namespace ov {

void SignupPageLogic::onReady() {
    const OVUser &user = OVUser::shared();
    if (user.isTourists()) {
        state_.accountId = user.userId().value_or(QString());
        update({kAccountId});
    } else {
        startDetached(fetchUserAccount(), "asking for a new digital id");
    }
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    // A snapshot that picks the bar's icon and is read again by backBtnTapped. It is false when no
    // sheet is mounted.
    state_.canPop = navigator && navigator->canPop();
    update({kFormId});
}

// Reports no result: after a failed request or a wrongly typed reply accountId stays as it was, so
// a caller has to look at accountId afterwards, as signupBtnTapped does.
QCoro::Task<void> SignupPageLogic::fetchUserAccount() {
    QPointer<SignupPageLogic> self(this);
    SignInServices &services = SignInServices::shared();
    services.uiRef().showLoading(QString());
    std::optional<QVariantMap> reply;
    SignupGenRandomUserModel model;
    try {
        reply = co_await services.requestsRef().get(kGenRandomUserPath);
        // Parsed inside the try so that a wrongly typed value, which makes fromJson throw, also
        // takes the loading overlay down.
        if (reply) model = SignupGenRandomUserModel::fromJson(*reply);
    } catch (const std::exception &) {
        services.uiRef().dismissLoading();
        co_return;
    }
    // The overlay belongs to the shared ui, so it must go even when the page has closed; that is
    // why the test of self comes after.
    services.uiRef().dismissLoading();
    if (!self || !reply) co_return;
    state_.accountId = model.data.value_or(QString());
    update({kAccountId});
}

// Stores the service's verdict under the exact text asked about and returns true once it is
// stored. A failed request returns false and caches nothing, so the next check of that text asks
// again. The parameters are taken by value so that the coroutine owns them across the wait.
QCoro::Task<bool> SignupPageLogic::lookUp(QString path, QString queryKey, QString text, bool email) {
    QPointer<SignupPageLogic> self(this);
    SignInServices &services = SignInServices::shared();
    services.uiRef().showLoading(QString());
    const QVariantMap query{{queryKey, text}};
    std::optional<QVariantMap> reply;
    try {
        reply = co_await services.requestsRef().get(path, query);
    } catch (const std::exception &) {
        services.uiRef().dismissLoading();
        co_return false;
    }
    services.uiRef().dismissLoading();
    if (!self || !reply) co_return false;
    SignupCheckResult result;
    const QVariant data = reply->value(QStringLiteral("data"));
    // A real boolean true is required: a missing value, the number 1 or the text "true" counts as
    // not valid.
    result.isValid = data.typeId() == QMetaType::Bool && data.toBool();
    const QVariant msg = reply->value(QStringLiteral("msg"));
    result.msg = msg.typeId() == QMetaType::QString ? msg.toString() : QString();
    (email ? state_.emailCheckResults : state_.inviteCodeCheckResults).insert(text, result);
    co_return true;
}

QCoro::Task<void> SignupPageLogic::checkEmail() {
    QPointer<SignupPageLogic> self(this);
    // The copy stays the same across the wait while the field may be edited, so the cache is read
    // with the key that lookUp wrote.
    const QString email = state_.email;
    if (email.isEmpty()) {
        state_.isEmailError = false;
        state_.emailErrorText.clear();
        update({kFormId});
        co_return;
    }
    if (!OVPassport::isEmailAddress(email)) {
        state_.isEmailError = true;
        state_.emailErrorText = S::current().signup_page_email_is_invalid();
        update({kFormId});
        co_return;
    }
    if (!state_.emailCheckResults.contains(email)) {
        const bool answered = co_await lookUp(kCheckEmailPath, QStringLiteral("email"), email, true);
        // Without an answer the marks stay as they were, so a failed request does not brand the
        // address as wrong.
        if (!self || !answered) co_return;
    }
    const SignupCheckResult result = state_.emailCheckResults.value(email);
    state_.isEmailError = !result.isValid;
    state_.emailErrorText = result.msg;
    update({kFormId});
}

// Works as checkEmail does but has no local format test, so a non-empty code without a stored
// verdict goes straight to the service.
QCoro::Task<void> SignupPageLogic::checkInvCode() {
    QPointer<SignupPageLogic> self(this);
    const QString code = state_.inviteCode;
    if (code.isEmpty()) {
        state_.isInviteCodeError = false;
        state_.inviteCodeErrorText.clear();
        update({kFormId});
        co_return;
    }
    if (!state_.inviteCodeCheckResults.contains(code)) {
        const bool answered = co_await lookUp(kCheckInviteCodePath, QStringLiteral("inviteCode"), code, false);
        if (!self || !answered) co_return;
    }
    const SignupCheckResult result = state_.inviteCodeCheckResults.value(code);
    state_.isInviteCodeError = !result.isValid;
    state_.inviteCodeErrorText = result.msg;
    update({kFormId});
}

// Sets both marks from the two texts together. Empty fields are left unmarked; signupBtnTapped
// deals with those. With password "abc" and confirmation "abd" the confirmation is marked, and
// with an empty password a non-empty confirmation counts as a mismatch.
void SignupPageLogic::checkPwd() {
    const S &s = S::current();
    if (!state_.password.isEmpty() && !PasswordValidator::isValidPassword(state_.password)) {
        state_.isPasswordError = true;
        state_.passwordErrorText = s.password_is_invalid();
    } else {
        state_.isPasswordError = false;
    }
    if (!state_.confirmPassword.isEmpty() && state_.confirmPassword != state_.password) {
        state_.isConfirmError = true;
        state_.confirmErrorText = s.signup_page_password_mismatch();
    } else {
        state_.isConfirmError = false;
    }
    update({kFormId});
}

void SignupPageLogic::togglePasswordObscure() {
    state_.isPasswordObscure = !state_.isPasswordObscure;
    update({kFormId});
}

void SignupPageLogic::toggleConfirmObscure() {
    state_.isConfirmObscure = !state_.isConfirmObscure;
    update({kFormId});
}

QCoro::Task<void> SignupPageLogic::signupBtnTapped() {
    QPointer<SignupPageLogic> self(this);
    const S &s = S::current();
    // The marks as they stood at the tap decide; the checks that the focus loss runs only mark.
    const bool marked = state_.isEmailError || state_.isPasswordError || state_.isConfirmError || state_.isInviteCodeError;
    if (clearFocus_) clearFocus_();
    if (!self || marked) co_return;
    // checkPwd leaves empty fields unmarked, so they are caught here, one at a time: with both
    // empty the password is marked first and the confirmation at a later tap.
    if (state_.password.isEmpty()) {
        state_.isPasswordError = true;
        state_.passwordErrorText = s.password_is_invalid();
        update({kFormId});
        co_return;
    }
    if (state_.confirmPassword.isEmpty()) {
        state_.isConfirmError = true;
        state_.confirmErrorText = s.signup_page_password_mismatch();
        update({kFormId});
        co_return;
    }
    if (state_.accountId.isEmpty()) {
        // The first request for an id may have failed, so it is repeated here; the id is tested
        // again since the call reports no failure itself.
        co_await fetchUserAccount();
        if (!self) co_return;
        if (state_.accountId.isEmpty()) {
            // Without an id the registration would go out with an empty user name.
            SignInServices::shared().uiRef().showToast(s.networkErrorMsg());
            co_return;
        }
    }
    if (OVUser::shared().isTourists()) {
        // Sign-in trims the password, so one with blanks around it could never be used.
        if (state_.password != state_.password.trimmed()) {
            state_.isPasswordError = true;
            state_.passwordErrorText = s.password_is_invalid();
            update({kFormId});
            co_return;
        }
        co_await guestSignup();
    } else {
        co_await newAccountSignup();
    }
}

// Sets the guest's password and, if an e-mail was entered, then asks for a binding link. The
// loading overlay spans both requests, so an early return has to dismiss it. After the first wait
// the work rests on locals and shared services, since the page may have closed.
QCoro::Task<void> SignupPageLogic::guestSignup() {
    QPointer<SignupPageLogic> self(this);
    SignInServices &services = SignInServices::shared();
    ServiceUi &ui = services.uiRef();
    const QString email = state_.email;
    const QVariantMap body{{QStringLiteral("pwd"), OVCommonUtils::oveEncryptStr(state_.password)},
                           {QStringLiteral("pwdAgain"), OVCommonUtils::oveEncryptStr(state_.confirmPassword)}};
    ui.showLoading(QString());
    std::optional<QVariantMap> reply;
    try {
        reply = co_await services.requestsRef().put(kSetPasswordPath, body);
    } catch (const std::exception &) {
        ui.dismissLoading();
        co_return;
    }
    if (!reply) {
        ui.dismissLoading();
        co_return;
    }
    // A "401" comes back after the request layer signed out: nothing was set.
    OVBaseResponse response;
    try {
        response = OVBaseResponse::fromJson(*reply);
    } catch (const std::exception &) {
        ui.dismissLoading();
        co_return;
    }
    if (!response.success()) {
        ui.dismissLoading();
        co_return;
    }
    if (!email.isEmpty()) {
        const QVariantMap query{{QStringLiteral("email"), email}};
        std::optional<QVariantMap> linkReply;
        try {
            linkReply = co_await services.requestsRef().get(kBindEmailLinkPath, query);
        } catch (const std::exception &) {
            ui.dismissLoading();
            co_return;
        }
        ui.dismissLoading();
        if (!linkReply || !ReplyMap::isNumber200(linkReply->value(QStringLiteral("code")))) co_return;
        startDetached(OVUser::shared().fetchUserInfo(), "refreshing the account record");
        const S &s = S::current();
        services.alertRef().show({.message = s.bind_email_page_bind_email_alert_content(),
                                  .title = s.common_tip(),
                                  .showCancel = false,
                                  .actionTitle = s.common_ok(),
                                  .onAction = [] {
                                      // Runs when the alert is accepted, possibly long after this
                                      // coroutine ended, so the callback captures nothing. This
                                      // second refresh can pick up a binding made while the alert
                                      // was open.
                                      startDetached(OVUser::shared().fetchUserInfo(), "refreshing the account record");
                                      closeSheet();
                                  }});
        co_return;
    }
    ui.dismissLoading();
    startDetached(OVUser::shared().fetchUserInfo(), "refreshing the account record");
    const QString message = response.message.value_or(QString());
    // The service's own message wins; the local text fills in when that is missing or empty.
    ui.showToast(message.isEmpty() ? S::current().password_set_success() : message);
    closeSheet();
}

QCoro::Task<void> SignupPageLogic::newAccountSignup() {
    QPointer<SignupPageLogic> self(this);
    SignInServices &services = SignInServices::shared();
    // Copied before the wait because remember needs the id and password after registration, when
    // this object may be gone.
    const QString accountId = state_.accountId;
    const QString password = state_.password.trimmed();
    QVariantMap fields{{QStringLiteral("password"), password}, {QStringLiteral("userName"), accountId}};
    const QString email = state_.email.trimmed();
    // Optional fields are left out instead of sent empty: an e-mail of two blanks trims to nothing
    // and adds no key.
    if (!email.isEmpty()) fields.insert(QStringLiteral("email"), email);
    const QString inviteCode = state_.inviteCode.trimmed();
    if (!inviteCode.isEmpty()) fields.insert(QStringLiteral("inviteCode"), inviteCode);
    services.uiRef().showLoading(QString());
    RememberedPassword &remembered = services.rememberedRef();
    const bool registered = co_await services.passportRef().registerAccount(fields);
    services.uiRef().dismissLoading();
    // The sheet has closed on success; remembering needs nothing of the page.
    if (registered) co_await remembered.remember(accountId, password);
}

void SignupPageLogic::closeSheet() {
    SignInServices &services = SignInServices::shared();
    if (services.sheetNavigator) startDetached(services.passportRef().dismiss(), "closing the sign-in sheet");
}

void SignupPageLogic::copyIDBtnTapped() {
    SignInServices &services = SignInServices::shared();
    services.copy(state_.accountId);
    services.uiRef().showToast(S::current().copied());
}

void SignupPageLogic::signinBtnTapped() {
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    if (!navigator) return;
    // The sign-in page is below when the sheet opened on it: never stack a second one.
    if (navigator->canPop()) {
        navigator->pop();
    } else {
        navigator->push(PassportSheetView::Page::login);
    }
}

void SignupPageLogic::backBtnTapped() {
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    // canPop dates from onReady while the navigator is looked up now, so both are tested. When
    // canPop is false, the whole sheet closes.
    if (state_.canPop && navigator) {
        navigator->pop();
    } else {
        closeSheet();
    }
    // Comes last, since the registry may destroy this object here; no member may be touched
    // afterwards.
    ControllerRegistry::shared().remove<SignupPageLogic>();
}

}  // namespace ov

#include "moc_signup_page_logic.cpp"
