/*
 * Builds the password sign-in form and ties it to a LoginPageLogic, which holds the form's state.
 * Typing, focus changes and clicks go to the controller; its changes come back as update ids, on
 * which the page redraws marks and flags or fills in the remembered password. The controller must
 * be registered before the fields are made, because they take their first texts from its state. A
 * last refresh in the constructor and a one-time call after the first show bring the page in line
 * with what happened before it listened.
 */
#include "orvane/pages/passport/login/ov_login_page.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/login/login_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/pages/passport/widgets/themed_text.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_theme_svg.h"
#include "orvane/widgets/tap_area.h"

namespace ov {

namespace {

const QString kEyeOpen = QStringLiteral("assets/svg/passport/eye_open.svg");
const QString kEyeClose = QStringLiteral("assets/svg/passport/eye_close.svg");

}  // namespace

OVLoginPage::OVLoginPage(QWidget *parent) : PassportScrollPage(parent) {
    setObjectName(QStringLiteral("ovLoginPage"));
    // The registry owns the controller, and OVPassport::settle removes it from there once the
    // sheet has closed. The page holds it in a QPointer, which reads null after that.
    logic_ = ControllerRegistry::shared().put(std::make_unique<LoginPageLogic>());
    // The task runs up to its first wait right here, so the remembered account is in the state
    // before the account field reads it below. A password that arrives later comes in through
    // kFilledId.
    startDetached(logic_->onInit(), "filling the sign-in form");
    // The hook captures the page through a QPointer because the controller belongs to the registry
    // and may outlive the page.
    logic_->setClearFocus([page = QPointer<OVLoginPage>(this)] {
        if (page) page->clearFieldFocus();
    });
    const S &s = S::current();
    LoginPageLogic *logic = logic_;

    // The bar starts with the close icon because canPop is false until onReady has run. The same
    // callback serves both icons; refreshForm changes only the picture.
    setBar(new PassportNavBar([page = QPointer<OVLoginPage>(this)] {
        if (page && page->logic_) page->logic_->backBtnTapped();
    }, PassportNavBar::kCloseIcon));

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, du(8), 0, du(28));
    titleRow->addWidget(new ThemedLabel(s.login_page_signin(), 28, 700, &OVDesignToken::color_text_1), 1);
    titleRow->addWidget(new AssetImage(QStringLiteral("assets/svg/app_logo.svg"), QSizeF(du(44), du(44))));
    column()->addLayout(titleRow);

    OVTextFormField::Params account;
    account.initialText = logic->state().account;
    account.hintText = s.login_page_digital_account_email();
    account.borderColor = Qt::transparent;
    account.fillColor = OVThemeManager::shared().tokens().color_card_1();
    account.prefixIcon = new AssetImage(QStringLiteral("assets/svg/passport/login_page_account.svg"), QSizeF(du(20), du(20)));
    account.onChanged = [logic](const QString &text) { logic->setAccount(text); };
    // The account is checked when the field loses the focus; onChanged only stores the text, so no
    // error mark appears in the middle of typing.
    account.onFocusLost = [l = QPointer<LoginPageLogic>(logic)] {
        if (l) l->checkUserName();
    };
    // Submitting from a field starts the same attempt as the sign-in button. The password field
    // reuses this callback below.
    account.onSubmitted = [l = QPointer<LoginPageLogic>(logic)] {
        if (l) startDetached(l->signBtnTapped(), "signing in");
    };
    account_ = new OVTextFormField(account);
    account_->setObjectName(QStringLiteral("loginAccountField"));
    column()->addWidget(account_);
    column()->addSpacing(du(14));

    OVTextFormField::Params password;
    // Empty when the secret store has not answered yet; the kFilledId listener then supplies the
    // text.
    password.initialText = logic->state().password;
    password.hintText = s.login_page_password();
    password.keyboardType = OVTextFormField::KeyboardType::visiblePassword;
    password.isLimitLength = true;
    password.obscureText = logic->state().isObscure;
    password.borderColor = Qt::transparent;
    password.fillColor = account.fillColor;
    password.prefixIcon = new AssetImage(QStringLiteral("assets/svg/passport/login_page_password.svg"), QSizeF(du(20), du(20)));
    eye_ = new ImageButton(kEyeOpen, QSizeF(du(20), du(20)), QSize(du(28), du(28)));
    eye_->setObjectName(QStringLiteral("loginEyeButton"));
    // Without a focus of its own the eye can be clicked while the password field keeps the focus.
    // Otherwise each click would count as leaving the field and run checkPassword.
    eye_->setFocusPolicy(Qt::NoFocus);
    password.suffix = eye_;
    password.onChanged = [logic](const QString &text) { logic->setPassword(text); };
    password.onFocusLost = [l = QPointer<LoginPageLogic>(logic)] {
        if (l) l->checkPassword();
    };
    password.onSubmitted = account.onSubmitted;
    password_ = new OVTextFormField(password);
    password_->setObjectName(QStringLiteral("loginPasswordField"));
    column()->addWidget(password_);
    connect(eye_, &QAbstractButton::clicked, this, [this] {
        if (logic_) logic_->toggleObscure();
    });
    column()->addSpacing(du(14));

    auto *options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    // The whole row is the tap target, so a tap on the label toggles the tick as well as one on
    // the picture. The margins of its layout widen that target.
    rememberRow_ = new TapArea([page = QPointer<OVLoginPage>(this)] {
        if (page && page->logic_) page->logic_->toggleRemember();
    });
    rememberRow_->setObjectName(QStringLiteral("loginRememberRow"));
    auto *rememberLayout = new QHBoxLayout(rememberRow_);
    rememberLayout->setContentsMargins(0, du(4), du(8), du(4));
    rememberLayout->setSpacing(du(8));
    remember_ = new OVThemeSvg(QStringLiteral("passport/login_page_selected_true.svg"),
                               QStringLiteral("passport/login_page_selected_true_dark.svg"), du(16));
    rememberLayout->addWidget(remember_);
    rememberLayout->addWidget(new ThemedLabel(s.login_page_remember_password(), 14, 400, &OVDesignToken::color_text_1));
    options->addWidget(rememberRow_);
    options->addStretch(1);
    auto *forget = new ThemedLink(s.login_page_forget_password(), 14, &OVDesignToken::color_text_3);
    forget->setObjectName(QStringLiteral("loginForgetButton"));
    // The link's font is changed on a copy and set again, since font() gives read-only access.
    // Only the underline goes; size and weight stay.
    QFont plain = forget->font();
    plain.setUnderline(false);
    forget->setFont(plain);
    connect(forget, &QAbstractButton::clicked, this, [this] {
        if (logic_) logic_->forgetPasswordBtnTapped();
    });
    options->addWidget(forget);
    column()->addLayout(options);
    column()->addSpacing(du(28));

    LinerGradientButton::Options buttonOptions;
    buttonOptions.onTap = [page = QPointer<OVLoginPage>(this)] {
        if (page && page->logic_) startDetached(page->logic_->signBtnTapped(), "signing in");
    };
    auto *signIn = new LinerGradientButton(s.login_page_signin(), buttonOptions);
    signIn->setObjectName(QStringLiteral("loginSignInButton"));
    // A click leaves the focus in the field being edited, so the field's check does not run from
    // the click itself. The controller can make it run through the clear-focus hook.
    signIn->setFocusPolicy(Qt::NoFocus);
    column()->addWidget(signIn);
    column()->addSpacing(du(22));

    auto *links = new QHBoxLayout;
    auto *scan = new ThemedLink(s.scan_to_login(), 14, &OVDesignToken::color_text_1);
    scan->setObjectName(QStringLiteral("loginScanLink"));
    connect(scan, &QAbstractButton::clicked, this, [this] {
        if (logic_) logic_->scanToLoginBtnTapped();
    });
    auto *signup = new ThemedLink(s.login_page_signup(), 14, &OVDesignToken::color_text_3);
    signup->setObjectName(QStringLiteral("loginSignupLink"));
    connect(signup, &QAbstractButton::clicked, this, [this] {
        if (logic_) logic_->signupTapped();
    });
    links->addWidget(scan);
    links->addStretch(1);
    links->addWidget(signup);
    column()->addLayout(links);
    column()->addStretch(1);

    logic_->listen(this, LoginPageLogic::kFormId, [this] { refreshForm(); });
    // The emptiness test protects text the user typed while the password was being read: with
    // "abc" in the field the remembered password is not put in. The account needs no such step, as
    // it was there when its field was made.
    logic_->listen(this, LoginPageLogic::kFilledId, [this] {
        if (logic_ && password_->text().isEmpty()) password_->setText(logic_->state().password);
    });
    // The fields were given a plain colour value when they were built, which does not follow the
    // theme, so it is set again on each change.
    OVThemeManager::shared().watch(this, [this] {
        const QColor fill = OVThemeManager::shared().tokens().color_card_1();
        for (OVTextFormField *field : {account_, password_}) field->setFillColor(fill);
    });
    // State changes made by onInit before the listeners were added reached nobody; this call shows
    // them.
    refreshForm();
}

void OVLoginPage::showEvent(QShowEvent *event) {
    PassportScrollPage::showEvent(event);
    // Show events come again, for example when a minimised window is restored; the flag keeps
    // onReady to one call per page.
    if (ready_) return;
    ready_ = true;
    // After the first frame, as the page's navigator then knows what lies below it.
    QTimer::singleShot(0, this, [this] {
        if (logic_) logic_->onReady();
    });
}

// Copies the marks, flags and icons from the state to the widgets and writes nothing back, so it
// can run any number of times. It leaves the field texts alone, which keeps it from disturbing
// what is being typed.
void OVLoginPage::refreshForm() {
    if (!logic_) return;
    const LoginPageState &state = logic_->state();
    bar()->setIcon(state.canPop ? PassportNavBar::kBackIcon : PassportNavBar::kCloseIcon);
    account_->setError(state.isAccountError, state.accountErrorText);
    password_->setError(state.isPasswordError, state.passwordErrorText);
    password_->setObscureText(state.isObscure);
    // The icon shows what a click leads to, not the present state: with isObscure true, the
    // default, the open eye is shown.
    eye_->setAssetPath(state.isObscure ? kEyeOpen : kEyeClose);
    // Both names change together, so the tick looks the same whichever theme's picture is drawn.
    remember_->setNames(state.isRememberPassword ? QStringLiteral("passport/login_page_selected_true.svg")
                                                 : QStringLiteral("passport/login_page_selected_false.svg"),
                        state.isRememberPassword ? QStringLiteral("passport/login_page_selected_true_dark.svg")
                                                 : QStringLiteral("passport/login_page_selected_false_dark.svg"));
}

}  // namespace ov

#include "moc_ov_login_page.cpp"
