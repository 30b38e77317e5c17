/*
 * Shows the form for binding an e-mail address. The page owns the controller, and a theme builder
 * makes the content from the controller's state, so typed text and error marks outlast the
 * widgets. Typing stores the address, losing the focus checks it, and Verify starts the
 * controller's coroutine. Results come back by two named updates: one redraws the error mark, the
 * other replaces the title and heading.
 */
#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/bind_email/bind_email_page_logic.h"
#include "orvane/pages/passport/widgets/ov_text_form_field.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const PageRegistration bindEmailRegistration(QStringLiteral("/bindEmail"), [] { return new BindEmailPage; });

class BindEmailContent : public QWidget {
public:
    explicit BindEmailContent(BindEmailPageLogic &logic) : logic_(logic) {
        const S &s = S::current();
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // The title and heading may still be empty here; onReady fills them and its title update
        // reaches retitle().
        bar_ = new PageTitleBar(logic_.state().title, false, this);
        outer->addWidget(bar_);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(8), du(20), du(24));
        column->setSpacing(du(10));
        heading_ = new PlainLabel(logic_.state().heading, content);
        heading_->setObjectName(QStringLiteral("bindEmailHeading"));
        heading_->setWordWrap(true);
        heading_->setFont(OVTextStyle{{}, double(sp(15)), 600, {}, {}}.font(heading_->font()));
        QPalette palette = heading_->palette();
        palette.setColor(QPalette::WindowText, tokens.color_text_1());
        heading_->setPalette(palette);
        column->addWidget(heading_);

        OVTextFormField::Params params;
        // Content built anew picks up the address typed so far from the state, not from the old
        // field.
        params.initialText = logic_.state().email;
        params.hintText = s.bind_email_page_bind_email_hint();
        params.isBoxedStyle = true;
        // The page background in the dark theme is the default fill; the card colour stands out.
        params.fillColor = contentCardColour();
        params.borderColor = QColor(Qt::transparent);
        // Typing stores the text and sends no update, so an error mark stays as it is until the
        // next check.
        params.onChanged = [this](const QString &text) { logic_.setEmail(text); };
        params.onFocusLost = [this] { logic_.checkEmail(); };
        field_ = new OVTextFormField(params, content);
        field_->setObjectName(QStringLiteral("bindEmailField"));
        column->addWidget(field_);
        column->addSpacing(du(14));

        // The button's closure does not own the controller, so it looks through a guarded pointer
        // that turns null when the controller is destroyed.
        QPointer<BindEmailPageLogic> controller(&logic_);
        column->addWidget(verifyButton(QStringLiteral("bindEmailVerify"), [controller] {
            if (controller) startDetached(controller->verifyBtnTapped(), "e-mail binding");
        }, content));
        column->addStretch(1);
        outer->addWidget(contentScrollArea(content, this), 1);

        // The controller keeps this closure and can outlive the widgets it was made for, when
        // newer content takes their place. The guarded pointer makes a call in between do nothing;
        // the next content installs its own closure.
        logic_.setClearFocus([content = QPointer<QWidget>(content)] {
            if (QWidget *focused = content ? content->focusWidget() : nullptr) focused->clearFocus();
        });
        logic_.listen(this, BindEmailPageLogic::kFormUpdate, [this] { refresh(); });
        logic_.listen(this, BindEmailPageLogic::kTitleUpdate, [this] { retitle(); });
        // Shows an error already in the state, which matters when this content replaces an earlier
        // one.
        refresh();
    }

private:
    void refresh() { field_->setError(logic_.state().isEmailError, logic_.state().emailErrorText); }
    void retitle() {
        bar_->titleLabel()->setText(logic_.state().title);
        heading_->setText(logic_.state().heading);
    }

    // Held by reference and not owned: the page creates and owns the controller.
    BindEmailPageLogic &logic_;
    PageTitleBar *bar_;
    QLabel *heading_;
    OVTextFormField *field_;
};

}  // namespace

BindEmailPage::BindEmailPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bindEmailPage"));
    logic_ = new BindEmailPageLogic(this);
    // An entry that is already registered stays, so this page's controller may not be the one in
    // the registry. The destructor therefore compares before it removes.
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // The page paints its own background, so it has to be repainted along with the new content
        // to pick up the current theme colour.
        update();
        return new BindEmailContent(*logic_);
    }, this));
    QPointer<BindEmailPageLogic> logic(logic_);
    // A zero timer runs onReady from the event loop, once the constructor has finished. With the
    // controller as context object, the call is dropped if the controller goes first.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) logic->onReady();
    });
}

BindEmailPage::~BindEmailPage() {
    // Removes the entry only when it is this page's own controller; otherwise closing this page
    // would unregister the controller of another page that is still open.
    if (ControllerRegistry::shared().find<BindEmailPageLogic>() == logic_) {
        ControllerRegistry::shared().remove<BindEmailPageLogic>();
    }
}

void BindEmailPage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

void BindEmailPage::mousePressEvent(QMouseEvent *event) {
    // Qt hands a press up to the parent when the child under it ignores it, so presses on empty
    // areas and plain labels can end up here.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    QWidget::mousePressEvent(event);
}

}  // namespace ov

#include "moc_bind_email_page.cpp"
