/*
 * Builds the sign-up form once in its constructor and from then on keeps it in step with a
 * SignupPageLogic held in the controller registry. Typed text flows into the logic through
 * onChanged, while leaving a field or clicking a button calls its checks and actions. The logic
 * changes its state and announces kFormId or kAccountId, and the listeners copy that state back
 * into the widgets. The first show event starts the logic through onReady.
 */
#include "orvane/pages/passport/signup/signup_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/signup/signup_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/pages/passport/widgets/themed_text.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/liner_gradient_button.h"

namespace ov {

namespace {

const QString kSignupEyeOpen = QStringLiteral("assets/svg/passport/eye_open.svg");
const QString kSignupEyeClose = QStringLiteral("assets/svg/passport/eye_close.svg");

// The framed box that holds the digital id.
class FramedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        painter.setPen(QPen(tokens.color_text_3(), 1));
        painter.setBrush(tokens.color_card_1());
        // The 1-wide pen is centred on the path, so half its width would fall outside a rectangle
        // without the inset. For a 100 x 56 box the path runs from 0.5 to 99.5 and from 0.5 to
        // 55.5, which keeps the stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), du(12), du(12));
    }
};

ImageButton *eyeButton(const QString &name) {
    auto *eye = new ImageButton(kSignupEyeOpen, QSizeF(du(20), du(20)), QSize(du(28), du(28)));
    eye->setObjectName(name);
    // A click must leave the focus in the field; otherwise toggling the text would end the edit
    // and run the field's onFocusLost check.
    eye->setFocusPolicy(Qt::NoFocus);
    return eye;
}

}  // namespace

SignupPage::SignupPage(QWidget *parent) : PassportScrollPage(parent) {
    setObjectName(QStringLiteral("signupPage"));
    logic_ = ControllerRegistry::shared().put(std::make_unique<SignupPageLogic>());
    // The logic is held by the registry and may outlive the page, so the callback holds a QPointer
    // and does nothing once the page is gone.
    logic_->setClearFocus([page = QPointer<SignupPage>(this)] {
        if (page) page->clearFieldFocus();
    });
    scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const S &s = S::current();
    SignupPageLogic *logic = logic_;
    // The click and focus callbacks below test this pointer because backBtnTapped takes the logic
    // out of the registry while the page's widgets may still deliver events.
    const QPointer<SignupPageLogic> weak(logic);
    const QColor fill = OVThemeManager::shared().tokens().color_card_1();

    setBar(new PassportNavBar([weak] {
        if (weak) weak->backBtnTapped();
    }, PassportNavBar::kCloseIcon));

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, du(8), 0, du(20));
    titleRow->addWidget(new ThemedLabel(s.login_page_signup(), 28, 700, &OVDesignToken::color_text_1), 1);
    titleRow->addWidget(new AssetImage(QStringLiteral("assets/svg/app_logo.svg"), QSizeF(du(44), du(44))));
    column()->addLayout(titleRow);

    auto sectionLabel = [this](const QString &text) {
        auto *label = new ThemedLabel(text, 14, 600, &OVDesignToken::color_text_1);
        label->setContentsMargins(0, 0, 0, du(8));
        column()->addWidget(label);
    };

    sectionLabel(s.signup_page_digital_account());
    auto *box = new FramedBox;
    box->setFixedHeight(du(56));
    auto *boxRow = new QHBoxLayout(box);
    // The left margin of 44 equals the right margin of 12 plus the copy button's 32, which keeps
    // the id near the middle of the box instead of shifted left.
    boxRow->setContentsMargins(du(44), 0, du(12), 0);
    accountId_ = new ThemedLabel(QString(), 24, 700, &OVDesignToken::color_text_1);
    accountId_->setObjectName(QStringLiteral("signupAccountId"));
    accountId_->setAlignment(Qt::AlignCenter);
    accountId_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(accountId_, 1);
    auto *copy = new ImageButton(QStringLiteral("assets/svg/passport/copy.svg"), QSizeF(du(20), du(20)), QSize(du(32), du(32)));
    copy->setObjectName(QStringLiteral("signupCopyButton"));
    copy->setFocusPolicy(Qt::NoFocus);
    connect(copy, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->copyIDBtnTapped();
    });
    boxRow->addWidget(copy);
    column()->addWidget(box);
    auto *note = new ThemedLabel(s.signup_page_input_password_desc(), 12, 400, &OVDesignToken::color_text_2);
    note->setWordWrap(true);
    note->setContentsMargins(0, du(8), 0, du(18));
    column()->addWidget(note);

    // Captures the constructor's locals by reference, so it must not be kept past the constructor.
    // secret turns on both the length limit and the hiding of the text; eye may be null, as it is
    // for the e-mail field.
    auto makeField = [&](const QString &name, const QString &hint, bool secret, ImageButton *eye,
                         std::function<void(const QString &)> onChanged, std::function<void()> onFocusLost) {
        OVTextFormField::Params params;
        params.hintText = hint;
        params.isLimitLength = secret;
        params.obscureText = secret;
        params.borderColor = Qt::transparent;
        params.fillColor = fill;
        params.suffix = eye;
        params.onChanged = std::move(onChanged);
        params.onFocusLost = std::move(onFocusLost);
        auto *field = new OVTextFormField(params);
        field->setObjectName(name);
        return field;
    };

    sectionLabel(s.signup_page_set_pwd());
    passwordEye_ = eyeButton(QStringLiteral("signupPasswordEye"));
    // Both password fields run the same check on losing focus, so changing the password after the
    // confirmation also renews the mismatch mark.
    password_ = makeField(QStringLiteral("signupPasswordField"), s.signup_page_7_16_password_hint(), true, passwordEye_,
                          [logic](const QString &t) { logic->setPassword(t); }, [weak] {
                              if (weak) weak->checkPwd();
                          });
    column()->addWidget(password_);
    column()->addSpacing(du(12));
    confirmEye_ = eyeButton(QStringLiteral("signupConfirmEye"));
    confirm_ = makeField(QStringLiteral("signupConfirmField"), s.signup_page_confirm_password(), true, confirmEye_,
                         [logic](const QString &t) { logic->setConfirmPassword(t); }, [weak] {
                             if (weak) weak->checkPwd();
                         });
    column()->addWidget(confirm_);
    connect(passwordEye_, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->togglePasswordObscure();
    });
    connect(confirmEye_, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->toggleConfirmObscure();
    });
    column()->addSpacing(du(18));

    sectionLabel(s.signup_page_set_email());
    email_ = makeField(QStringLiteral("signupEmailField"), s.signup_page_bind_email_hint(), false, nullptr,
                       [logic](const QString &t) { logic->setEmail(t); }, [weak] {
                           if (weak) startDetached(weak->checkEmail(), "checking the e-mail address");
                       });
    column()->addWidget(email_);
    column()->addSpacing(du(18));

    // Decided once, when the page is built. For a guest invite_ stays nullptr, so later uses of it
    // must test the pointer.
    if (!OVUser::shared().isTourists()) {
        sectionLabel(s.signup_page_invate_code());
        invite_ = makeField(QStringLiteral("signupInviteField"), s.signup_page_invate_code_hint(), false, nullptr,
                            [logic](const QString &t) { logic->setInviteCode(t); }, [weak] {
                                if (weak) startDetached(weak->checkInvCode(), "checking the invitation code");
                            });
        column()->addWidget(invite_);
        column()->addSpacing(du(18));
    }
    column()->addSpacing(du(10));

    LinerGradientButton::Options buttonOptions;
    buttonOptions.onTap = [weak] {
        if (weak) startDetached(weak->signupBtnTapped(), "signing up");
    };
    auto *signup = new LinerGradientButton(s.login_page_signup(), buttonOptions);
    signup->setObjectName(QStringLiteral("signupButton"));
    // Taking focus on the press would run the edited field's check before signupBtnTapped reads
    // the error marks; that method wants the marks from before the check and clears the focus
    // itself.
    signup->setFocusPolicy(Qt::NoFocus);
    column()->addWidget(signup);
    column()->addSpacing(du(18));

    auto *already = new QHBoxLayout;
    already->setSpacing(du(2));
    already->addStretch(1);
    already->addWidget(new ThemedLabel(s.signup_page_has_account(), 14, 400, &OVDesignToken::color_text_2));
    auto *signin = new ThemedLink(s.login_page_signin(), 14, &OVDesignToken::color_text_3);
    signin->setObjectName(QStringLiteral("signupSigninLink"));
    connect(signin, &QAbstractButton::clicked, this, [weak] {
        if (weak) weak->signinBtnTapped();
    });
    already->addWidget(signin);
    already->addStretch(1);
    column()->addLayout(already);
    column()->addStretch(1);

    logic_->listen(this, SignupPageLogic::kFormId, [this] { refreshForm(); });
    logic_->listen(this, SignupPageLogic::kAccountId, [this] {
        if (logic_) accountId_->setText(logic_->state().accountId);
    });
    // The fields got their fill colour by value when they were made, so a theme change has to push
    // the new one. invite_ may be null here.
    OVThemeManager::shared().watch(this, [this] {
        const QColor colour = OVThemeManager::shared().tokens().color_card_1();
        for (OVTextFormField *field : {password_, confirm_, email_, invite_})
            if (field) field->setFillColor(colour);
    });
    // Brings the widgets to the logic's initial state, as no announcement has come yet.
    refreshForm();
}

void SignupPage::showEvent(QShowEvent *event) {
    PassportScrollPage::showEvent(event);
    // A widget gets a show event again after being hidden, but onReady may ask for a new id, so
    // ready_ lets it run once.
    if (ready_) return;
    ready_ = true;
    // A zero timer defers onReady until the event loop runs again, after this show event is done;
    // with the page as its context, the call is dropped if the page dies first.
    QTimer::singleShot(0, this, [this] {
        if (logic_) logic_->onReady();
    });
}

// Copies the whole form state in one direction, from logic to widgets, so it can follow a kFormId
// update whatever part of the state changed.
void SignupPage::refreshForm() {
    if (!logic_) return;
    const SignupPageState &state = logic_->state();
    bar()->setIcon(state.canPop ? PassportNavBar::kBackIcon : PassportNavBar::kCloseIcon);
    password_->setError(state.isPasswordError, state.passwordErrorText);
    password_->setObscureText(state.isPasswordObscure);
    // Hidden text gets the open eye and visible text the closed one, matching the icon that
    // eyeButton starts with.
    passwordEye_->setAssetPath(state.isPasswordObscure ? kSignupEyeOpen : kSignupEyeClose);
    confirm_->setError(state.isConfirmError, state.confirmErrorText);
    confirm_->setObscureText(state.isConfirmObscure);
    confirmEye_->setAssetPath(state.isConfirmObscure ? kSignupEyeOpen : kSignupEyeClose);
    email_->setError(state.isEmailError, state.emailErrorText);
    if (invite_) invite_->setError(state.isInviteCodeError, state.inviteCodeErrorText);
}

}  // namespace ov

#include "moc_signup_page.cpp"
