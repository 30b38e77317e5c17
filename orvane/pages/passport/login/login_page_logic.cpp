/*
 * Drives the sign-in form: it holds the field values and error marks in state_ and calls update()
 * with the id of the part that changed. onInit() fills in the remembered account and password, the
 * check methods mark the fields, and signBtnTapped() signs in and then stores or forgets the
 * password. The coroutines can outlive the page, so they test a QPointer before touching members
 * after a suspension. Moves between pages go through the sheet's navigator, which may be absent.
 */
#include "orvane/pages/passport/login/login_page_logic.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/overlay_passport_sheet.h"
#include "orvane/pages/passport/remembered_password.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/password_validator.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/service_ui.h"
#include "orvane/utils/url_opener.h"

namespace ov {

bool LoginPageLogic::isNumber(const QString &text) {
    // Anchored, so the whole text must match: "12", "+12", "12." and "-.5" pass, while an empty
    // text, "." and "1e5" do not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))")));
    return pattern.match(text).hasMatch();
}

QCoro::Task<void> LoginPageLogic::onInit() {
    QPointer<LoginPageLogic> self(this);
    RememberedPassword &remembered = SignInServices::shared().rememberedRef();
    state_.account = remembered.account();
    // Finished before the password is read below, so that a password stored the older way has been
    // dealt with by then.
    co_await remembered.migrateLegacy();
    if (!self) co_return;
    const QString password = co_await remembered.password();
    // Loading takes time, and the user's input wins. passwordTyped_ covers text that was typed and
    // then cleared, which an empty field alone would not reveal.
    if (!self || password.isEmpty() || passwordTyped_ || !state_.password.isEmpty()) co_return;
    // Assigned directly, not through setPassword(), which would count the filled value as typed.
    state_.password = password;
    update({kFilledId});
}

void LoginPageLogic::onReady() {
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    state_.canPop = navigator && navigator->canPop();
    update({kFormId});
}

void LoginPageLogic::setPassword(const QString &text) {
    // A field that reports back the text just filled in does not count as typing.
    if (text != state_.password) passwordTyped_ = true;
    state_.password = text;
}

void LoginPageLogic::checkUserName() {
    // An empty account is not marked here, so leaving the field blank shows no error;
    // signBtnTapped() marks it when the user tries to sign in.
    if (state_.account.isEmpty()) {
        state_.isAccountError = false;
    } else if (OVPassport::isEmailAddress(state_.account) || isNumber(state_.account)) {
        state_.isAccountError = false;
    } else {
        state_.accountErrorText = S::current().username_is_invalid();
        state_.isAccountError = true;
    }
    update({kFormId});
}

void LoginPageLogic::checkPassword() {
    // As with the account, an empty password is left unmarked until sign-in.
    if (!state_.password.isEmpty() && !PasswordValidator::isValidPassword(state_.password)) {
        state_.passwordErrorText = S::current().password_is_invalid();
        state_.isPasswordError = true;
    } else {
        state_.isPasswordError = false;
    }
    update({kFormId});
}

void LoginPageLogic::toggleObscure() {
    state_.isObscure = !state_.isObscure;
    update({kFormId});
}

void LoginPageLogic::toggleRemember() {
    state_.isRememberPassword = !state_.isRememberPassword;
    update({kFormId});
}

void LoginPageLogic::takeFocus() {
    if (clearFocus_) clearFocus_();
}

QCoro::Task<void> LoginPageLogic::signBtnTapped() {
    QPointer<LoginPageLogic> self(this);
    // The marks as they stood when Sign In was triggered decide; the checks that the focus loss
    // runs only mark the fields.
    const bool marked = state_.isAccountError || state_.isPasswordError;
    takeFocus();
    // Clearing the focus runs outside code that may destroy this object, hence the test of self
    // before any member is used.
    if (!self || marked) co_return;
    if (state_.account.isEmpty()) {
        state_.accountErrorText = S::current().username_is_invalid();
        state_.isAccountError = true;
        update({kFormId});
        co_return;
    }
    if (state_.password.isEmpty()) {
        state_.passwordErrorText = S::current().password_is_invalid();
        state_.isPasswordError = true;
        update({kFormId});
        co_return;
    }
    // Local copies, so the steps after the sign-in can still use them if the page has closed.
    const QString account = state_.account.trimmed();
    const QString password = state_.password.trimmed();
    bool remember = state_.isRememberPassword;
    SignInServices &services = SignInServices::shared();
    RememberedPassword &remembered = services.rememberedRef();
    // Both arguments are strings, with the password first; swapping them would still compile.
    const bool signedIn = co_await services.passportRef().loginWithUserAccountAndPwd(password, account);
    // The sheet may be gone by now: the remember steps need nothing of the page.
    if (self) remember = state_.isRememberPassword;
    if (signedIn && remember) {
        const bool kept = co_await remembered.remember(account, password);
        // Without a secret store the box cannot do what it says: the user learns it once.
        if (!kept && !prefs::passwordNotKeptTold.value()) {
            services.uiRef().showToast(S::current().login_page_password_not_remembered());
            auto noting = prefs::passwordNotKeptTold.set(true);
            co_await noting;
        }
    }
    // Depends on the box alone, so a stored password is also forgotten when the sign-in failed.
    if (!remember) co_await remembered.forgetPassword();
}

void LoginPageLogic::forgetPasswordBtnTapped() {
    const std::optional<QString> web = OVReqUtils::firstWeb();
    if (!web) return;
    QString language;
    try {
        language = OVLanguageUtils::shared().currentLanguage();
    } catch (const std::exception &) {
        return;
    }
    // The path is appended without a separator, so the web base has to end in a slash; for the
    // language "en" the address ends in "forgetPwd?lang=en".
    UrlOpener::openOrCopy(QUrl(*web + QStringLiteral("forgetPwd?lang=") + language));
}

void LoginPageLogic::scanToLoginBtnTapped() {
    if (PassportSheetView *navigator = SignInServices::shared().sheetNavigator) {
        navigator->push(PassportSheetView::Page::scanToLogin);
    }
}

void LoginPageLogic::signupTapped() {
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    if (!navigator) return;
    // The sign-up page is below when the sheet opened on it: never stack a second one.
    if (navigator->canPop()) {
        navigator->pop();
    } else {
        navigator->push(PassportSheetView::Page::signup);
    }
}

void LoginPageLogic::backBtnTapped() {
    takeFocus();
    PassportSheetView *navigator = SignInServices::shared().sheetNavigator;
    // state_.canPop was recorded by onReady(). With no page below, or no navigator, the whole
    // sheet is dismissed, detached because this handler cannot await it.
    if (state_.canPop && navigator) {
        navigator->pop();
    } else {
        startDetached(SignInServices::shared().passportRef().dismiss(), "closing the sign-in sheet");
    }
}

}  // namespace ov

#include "moc_login_page_logic.cpp"
