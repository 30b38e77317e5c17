/*
 * Shows the change-password form: three password inputs, each with an eye button, a
 * log-out-all-devices row and Verify. The controller's state holds the texts, marks and choices,
 * and content built anew starts from it. Inputs write their text straight into that state and run
 * the controller's checks when they lose the focus. One refresh() then copies the state back into
 * all the widgets, after a form update or a tap on an eye.
 */
#include "orvane/pages/account_setting/subpage/change_password/change_password_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/change_password/change_password_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/pages/passport/widgets/password_eye_button.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// Static construction ties the route to its page factory; the page itself is made only when the
// factory is called.
const PageRegistration changePasswordRegistration(QStringLiteral("/changePassword"),
                                                  [] { return new ChangePasswordPage; });

// The log-out-all-devices choice: the whole row flips it.
class CheckRow : public QWidget {
public:
    // The row holds no checked state of its own: a tap calls the action, and the picture changes
    // when refresh() calls setChecked(). Until then the image has an empty path.
    CheckRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("changePasswordLogoutAll"));
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, du(4), 0, du(4));
        line->setSpacing(du(8));
        check_ = new AssetImage(QString(), QSizeF(du(18), du(18)), std::nullopt, this);
        check_->setObjectName(QStringLiteral("changePasswordLogoutAllCheck"));
        check_->setFixedSize(du(18), du(18));
        line->addWidget(check_);
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        auto *label = new ElidedLabel(S::current().change_passwrod_page_logout_all_devices(),
                                      OVTextStyle{tokens.color_text_1(), double(sp(14)), 400, {}, {}},
                                      Qt::AlignLeft | Qt::AlignVCenter, this);
        line->addWidget(label, 1);
    }
    void setChecked(bool on) {
        const bool dark = OVThemeManager::shared().isDarkMode();
        // Builds the asset name from both flags: checked in the dark theme gives
        // "login_page_selected_true_dark.svg", unchecked in the light one
        // "login_page_selected_false.svg".
        check_->setAssetPath(QStringLiteral("assets/svg/passport/login_page_selected_") + (on ? "true" : "false") +
                             (dark ? "_dark" : "") + QStringLiteral(".svg"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the row cancels the tap.
        if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
    AssetImage *check_;
};

QLabel *heading(const QString &text, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(OVTextStyle{{}, double(sp(15)), 600, {}, {}}.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.color_text_1());
    label->setPalette(palette);
    return label;
}

// Ties the widgets to the controller's state. The order in the constructor matters: refresh() uses
// check_ and the list of inputs, so both the listener and the first refresh() come after all
// widgets exist.
class ChangePasswordContent : public QWidget {
public:
    explicit ChangePasswordContent(ChangePasswordPageLogic &logic) : logic_(logic) {
        const S &s = S::current();
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(new PageTitleBar(s.account_settting_page_change_password(), false, this));
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(8), du(20), du(24));
        column->setSpacing(du(10));
        column->addWidget(heading(s.change_passwrod_page_enter_current_password(), content));
        // The member pointer tells field() which of the three password states this input reads and
        // writes.
        current_ = field(&ChangePasswordPageState::current, s.signup_page_7_16_password_hint(), "changePasswordCurrent",
                         [this] { logic_.checkCurrentPwd(); });
        column->addWidget(current_);
        column->addSpacing(du(6));
        column->addWidget(heading(s.change_passwrod_page_enter_new_password(), content));
        fresh_ = field(&ChangePasswordPageState::fresh, s.change_passwrod_page_enter_new_password_hint(), "changePasswordNew",
                       [this] { logic_.checkNewtPwd(); });
        column->addWidget(fresh_);
        // Both new-password inputs run the same check, so leaving either one checks the new
        // password again.
        again_ = field(&ChangePasswordPageState::again, s.change_passwrod_page_enter_new_password_again(), "changePasswordAgain",
                       [this] { logic_.checkNewtPwd(); });
        column->addWidget(again_);
        check_ = new CheckRow([this] { logic_.toggleLogoutAllDevices(); }, content);
        column->addWidget(check_);
        column->addSpacing(du(14));
        QPointer<ChangePasswordPageLogic> controller(&logic_);
        // The content pointer can be captured plainly because the button sits inside that widget
        // and cannot be tapped without it. The controller is a separate object, hence the guarded
        // pointer.
        column->addWidget(verifyButton(QStringLiteral("changePasswordVerify"), [controller, content] {
            if (!controller) return;
            // The decision uses the marks as they stand; the focused input checks afterwards.
            startDetached(controller->verifyBtnTapped(), "change password");
            if (QWidget *focused = content->focusWidget()) focused->clearFocus();
        }, content));
        column->addStretch(1);
        outer->addWidget(contentScrollArea(content, this), 1);
        logic_.listen(this, ChangePasswordPageLogic::kFormUpdate, [this] { refresh(); });
        // Gives the tick its first picture and brings back marks and choices that the state
        // already holds.
        refresh();
    }

private:
    // Links one input and its eye to their part of the state, so refresh() can treat the three
    // alike. The pointers do not own the widgets.
    struct Input {
        OVTextFormField *field;
        PasswordEyeButton *eye;
        PasswordInputState ChangePasswordPageState::*part;
    };

    // Makes one password input with its eye button and adds it to inputs_, so refresh() keeps it
    // up to date. `part` is a pointer to member: with &ChangePasswordPageState::fresh, each
    // (logic_.state().*part) below means logic_.state().fresh. The input is made without a parent;
    // adding it to the column's layout gives it one.
    OVTextFormField *field(PasswordInputState ChangePasswordPageState::*part, const QString &hint, const char *name,
                           std::function<void()> check) {
        auto *eye = new PasswordEyeButton;
        OVTextFormField::Params params;
        params.initialText = (logic_.state().*part).text;
        params.obscureText = (logic_.state().*part).obscured;
        params.hintText = hint;
        params.isBoxedStyle = true;
        // The page background in the dark theme is the default fill; the card colour stands out.
        params.fillColor = contentCardColour();
        params.borderColor = QColor(Qt::transparent);
        params.isLimitLength = true;
        params.suffix = eye;
        // Stores the text without an update, so typing redraws nothing and an old mark stays until
        // a check runs.
        params.onChanged = [this, part](const QString &text) { (logic_.state().*part).text = text; };
        params.onFocusLost = std::move(check);
        auto *input = new OVTextFormField(params);
        input->setObjectName(QLatin1String(name));
        // The input is the context object, so the connection ends with it and the closure cannot
        // run for a destroyed field.
        QObject::connect(eye, &QAbstractButton::clicked, input, [this, part] {
            PasswordInputState &state = logic_.state().*part;
            state.obscured = !state.obscured;
            // Hiding or showing text concerns only this view, so it redraws directly instead of
            // sending the controller's form update.
            refresh();
        });
        inputs_.append({input, eye, part});
        return input;
    }

    // Copies state to widgets and never the other way. It sets all inputs whichever one changed,
    // so callers need not say what to redraw.
    void refresh() {
        for (const Input &input : inputs_) {
            const PasswordInputState &state = logic_.state().*input.part;
            input.field->setError(state.error, state.errorText);
            // The field and its eye get the same flag, so the icon cannot disagree with what the
            // field shows.
            input.field->setObscureText(state.obscured);
            input.eye->setObscured(state.obscured);
        }
        check_->setChecked(logic_.state().logoutAllDevices);
    }

    ChangePasswordPageLogic &logic_;
    OVTextFormField *current_;
    OVTextFormField *fresh_;
    OVTextFormField *again_;
    CheckRow *check_;
    QList<Input> inputs_;
};

}  // namespace

ChangePasswordPage::ChangePasswordPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("changePasswordPage"));
    logic_ = new ChangePasswordPageLogic(this);
    // Does nothing if a controller of this type is registered already; this page still works with
    // its own through logic_.
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // Repaints the background, which belongs to the page and not to the content made on the
        // next line.
        update();
        return new ChangePasswordContent(*logic_);
    }, this));
}

ChangePasswordPage::~ChangePasswordPage() {
    // With two such pages open, the registry holds at most one of their controllers. The
    // comparison lets only the page that owns the registered one remove it.
    if (ControllerRegistry::shared().find<ChangePasswordPageLogic>() == logic_) {
        ControllerRegistry::shared().remove<ChangePasswordPageLogic>();
    }
}

void ChangePasswordPage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

void ChangePasswordPage::mousePressEvent(QMouseEvent *event) {
    // Taking the focus away makes the input run its check, so a tap on an empty area is enough to
    // mark a bad password.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    QWidget::mousePressEvent(event);
}

}  // namespace ov

#include "moc_change_password_page.cpp"
