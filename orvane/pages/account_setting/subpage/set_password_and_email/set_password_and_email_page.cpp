/*
 * Shows a form for a new password, its repetition and an e-mail address, built once in fixed light
 * colours. Typed text goes straight into the controller's state, losing focus starts the check for
 * that field, and the button starts the final step. The controller's form update then brings
 * errors and hidden or visible passwords back through refresh(). The page owns the controller and
 * enters it in the shared registry for as long as it lives.
 */
#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "orvane/configs/ov_design_token.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/set_password_and_email/set_password_and_email_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/password_eye_button.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const PageRegistration setPasswordAndEmailRegistration(QStringLiteral("/setPwdAndEmail"),
                                                       [] { return new SetPasswordAndEmailPage; });

// The page keeps the light look in either theme.
const OVDesignToken &light() {
    // One instance for the whole program: the fields and eye buttons receive its address, so it
    // must outlive them.
    static const LightDesignToken tokens;
    return tokens;
}

QLabel *fieldHeading(const QString &text, const char *name, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setFont(OVTextStyle{{}, double(sp(15)), 600, {}, {}}.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, light().color_text_1());
    label->setPalette(palette);
    return label;
}

// The form itself. It keeps a reference to the controller, which the page must create first, and
// builds its widgets only in the constructor.
class SetPasswordAndEmailContent : public QWidget {
public:
    explicit SetPasswordAndEmailContent(SetPasswordAndEmailPageLogic &logic) : logic_(logic) {
        const S &s = S::current();
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *bar = new PageTitleBar(s.set_password_page_title(), true, this);
        bar->setTitleColour(light().color_text_1());
        outer->addWidget(bar);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(8), du(20), du(24));
        column->setSpacing(du(10));

        column->addWidget(fieldHeading(s.set_password_page_set_password(), "setPwdPasswordHeading", content));
        // The member pointer selects which half of the state the field reads and writes, so both
        // password fields share one builder and differ in hint, name and check.
        password_ = passwordField(&SetPasswordAndEmailPageState::password, s.signup_page_7_16_password_hint(),
                                  "setPwdPassword", [this] { logic_.checkPwd(); });
        column->addWidget(password_.field);
        again_ = passwordField(&SetPasswordAndEmailPageState::again, s.signup_page_confirm_password(), "setPwdAgain",
                               [this] { logic_.checkConfirmPwd(); });
        column->addWidget(again_.field);
        column->addSpacing(du(6));

        column->addWidget(fieldHeading(s.bind_email_page_title(), "setPwdEmailHeading", content));
        OVTextFormField::Params params;
        params.initialText = logic_.state().email;
        params.hintText = s.signup_page_bind_email_hint();
        params.isBoxedStyle = true;
        params.fixedTokens = &light();
        params.onChanged = [this](const QString &text) { logic_.setEmail(text); };
        // The e-mail check is started detached, so leaving the field does not wait for it; the
        // password checks are plain calls.
        params.onFocusLost = [this] { startDetached(logic_.checkEmail(), "e-mail check"); };
        email_ = new OVTextFormField(params, content);
        email_->setObjectName(QStringLiteral("setPwdEmail"));
        column->addWidget(email_);
        column->addSpacing(du(14));

        // The guarded pointer turns null when the controller is destroyed, and a tap after that
        // does nothing.
        QPointer<SetPasswordAndEmailPageLogic> controller(&logic_);
        column->addWidget(verifyButton(QStringLiteral("setPwdVerify"), [controller] {
            if (controller) startDetached(controller->verifyBtnTapped(), "setting the password");
        }, content));
        column->addStretch(1);
        outer->addWidget(contentScrollArea(content, this), 1);

        // The controller gets a way to end editing without knowing any widget. The guarded pointer
        // covers a call after the form is gone, and asking the content, not the window, limits the
        // effect to focus within this form.
        logic_.setClearFocus([content = QPointer<QWidget>(content)] {
            if (QWidget *focused = content ? content->focusWidget() : nullptr) focused->clearFocus();
        });
        logic_.listen(this, SetPasswordAndEmailPageLogic::kFormUpdate, [this] { refresh(); });
        refresh();
    }

private:
    // Ties a field and its eye button to their part of the state, so that refresh() can treat both
    // passwords in one loop.
    struct PasswordInput {
        OVTextFormField *field = nullptr;
        PasswordEyeButton *eye = nullptr;
        PasswordInputState SetPasswordAndEmailPageState::*part = nullptr;
    };

    // Starts the field from the state's text and visibility, then wires it back to the same part.
    // The returned pointers do not own the widgets; the caller must put the field into a layout,
    // which gives it a parent.
    PasswordInput passwordField(PasswordInputState SetPasswordAndEmailPageState::*part, const QString &hint,
                                const char *name, std::function<void()> check) {
        auto *eye = new PasswordEyeButton(&light());
        OVTextFormField::Params params;
        params.initialText = (logic_.state().*part).text;
        params.obscureText = (logic_.state().*part).obscured;
        params.hintText = hint;
        params.isBoxedStyle = true;
        params.isLimitLength = true;
        params.fixedTokens = &light();
        params.suffix = eye;
        // Only the text is stored, with no form update, so an error already shown is not touched
        // by this handler while the user types.
        params.onChanged = [this, part](const QString &text) { (logic_.state().*part).text = text; };
        params.onFocusLost = std::move(check);
        auto *input = new OVTextFormField(params);
        input->setObjectName(QLatin1String(name));
        // The member pointer is compared once, here, and the click handler keeps just the answer:
        // true toggles the first password, false the repetition.
        const bool first = part == &SetPasswordAndEmailPageState::password;
        QObject::connect(eye, &QAbstractButton::clicked, input, [this, first] {
            if (first) {
                logic_.togglePasswordObscure();
            } else {
                logic_.toggleConfirmObscure();
            }
        });
        return {input, eye, part};
    }

    // Copies errors and visibility from the state into the widgets. The text is left out on
    // purpose of direction: it flows from the fields to the state, and writing it back could
    // disturb an edit under way.
    void refresh() {
        for (const PasswordInput &input : {password_, again_}) {
            // The member pointer picks the matching part, state().password for the first field and
            // state().again for the second.
            const PasswordInputState &state = logic_.state().*input.part;
            input.field->setError(state.error, state.errorText);
            input.field->setObscureText(state.obscured);
            input.eye->setObscured(state.obscured);
        }
        email_->setError(logic_.state().isEmailError, logic_.state().emailErrorText);
    }

    SetPasswordAndEmailPageLogic &logic_;
    PasswordInput password_;
    PasswordInput again_;
    OVTextFormField *email_;
};

}  // namespace

SetPasswordAndEmailPage::SetPasswordAndEmailPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setPasswordAndEmailPage"));
    logic_ = new SetPasswordAndEmailPageLogic(this);
    // A controller registered earlier stays in place, so with two such pages open the registry may
    // hold the other page's. The content therefore gets this page's controller directly, not by a
    // lookup.
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SetPasswordAndEmailContent(*logic_));
}

SetPasswordAndEmailPage::~SetPasswordAndEmailPage() {
    // The entry is removed only if it is this page's own. A page whose controller was not taken
    // into the registry must not remove the one that another page still uses.
    if (ControllerRegistry::shared().find<SetPasswordAndEmailPageLogic>() == logic_) {
        ControllerRegistry::shared().remove<SetPasswordAndEmailPageLogic>();
    }
}

void SetPasswordAndEmailPage::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), light().color_bg_2()); }

// A press that no child has accepted arrives here and ends editing. The field that loses focus
// then runs its check, just as when the user moves to another field.
void SetPasswordAndEmailPage::mousePressEvent(QMouseEvent *event) {
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    QWidget::mousePressEvent(event);
}

}  // namespace ov

#include "moc_set_password_and_email_page.cpp"
