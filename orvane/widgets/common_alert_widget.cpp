/*
 * Builds the alert card: a title, then a message or a given widget, then one or two buttons.
 * show() turns the options into a dialog route and hands it to the overlay host with the card;
 * dissmiss() finds the dialog again by the same tag, kDialogTag. The dismissal callback travels
 * with the route, while the card keeps the options for its buttons. Colours come from
 * applyTheme(), which runs at the end of construction and again when the theme changes.
 */
#include "orvane/widgets/common_alert_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/shell_state.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/outside_text.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

constexpr int kCardWidth = 300;
constexpr int kRadius = 16;
constexpr int kPadding = 20;
constexpr int kButtonHeight = 47;
// Messages the service sends back are shown too: bounded, so a long one cannot push the buttons
// out of the window.
constexpr qsizetype kMaxTitleLength = 120;
constexpr qsizetype kMaxMessageLength = 600;

QLabel *textLine(const QString &text, double pixelSize, int weight, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(OVTextStyle{{}, pixelSize, weight, {}, {}}.font(label->font()));
    // An empty text still takes its line.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

// The role must be the one the widget draws with: WindowText for the labels, Window for the
// hairlines, which fill their background.
void setColour(QWidget *w, QPalette::ColorRole role, QColor colour) {
    QPalette palette = w->palette();
    palette.setColor(role, colour);
    w->setPalette(palette);
}

QWidget *hairline(QWidget *parent, bool vertical) {
    auto *line = new QWidget(parent);
    // A plain child widget does not fill its own background; without this the colour set in
    // applyTheme() would not show.
    line->setAutoFillBackground(true);
    if (vertical) {
        line->setFixedSize(1, kButtonHeight);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

}  // namespace

void CommonAlertWidget::show(const QString &message, const QString &title, Options options) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        // show() takes over the content widget. With no host there is no card to become its
        // parent, so it is deleted here; deleting null does nothing.
        delete options.contentWidget;
        return;
    }
    DialogOptions route;
    route.tag = kDialogTag;
    route.keepSingle = true;
    route.barrierColor = OVThemeManager::shared().tokens().color_bg_3();
    route.barrierDismissible = options.clickMaskDismiss;
    // Taken out before the rest of the options moves into the card below.
    route.onDismiss = std::move(options.onDismiss);
    // Centred in the space right of the offset; a landscape window lifts the card above the middle.
    const QSize window = host->root()->size();
    // Used as a bottom margin: a 1000 by 600 window gives 120, and centring in what remains lifts
    // the card by half of that, 60.
    const int lift = window.width() > window.height() ? window.height() / 5 : 0;
    route.placement.margins = QMargins(horizontalOffset(), 0, 0, lift);
    route.placement.alignment = Qt::AlignCenter;
    host->showDialog(new CommonAlertWidget(message, title, std::move(options)), std::move(route));
}

void CommonAlertWidget::dissmiss() {
    if (OverlayHost *host = OverlayHost::current()) host->dismissDialog(kDialogTag);
}

int CommonAlertWidget::horizontalOffset() {
    // On the splash route or under the sign-in sheet the card is centred in the whole window.
    if (ShellState::isSignInSheetShown() || ShellState::currentRoute() == QLatin1String("/splash")) return 0;
    return 70;
}

CommonAlertWidget::CommonAlertWidget(const QString &message, const QString &title, Options options)
    : options_(std::move(options)) {
    setObjectName(QStringLiteral("commonAlert"));
    // Lets the card itself take the focus, which showEvent() gives it and keyPressEvent() asks
    // for.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(du(kCardWidth));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);

    title_ = textLine(outsideLines(title, kMaxTitleLength), 16, 600, this);
    title_->setObjectName(QStringLiteral("alertTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setContentsMargins(kPadding, 0, kPadding, 0);
    column->addWidget(title_);
    column->addSpacing(12);

    if (options_.contentWidget) {
        // The card owns the widget from here on. The message text is not used in this case, and no
        // message label is made.
        options_.contentWidget->setParent(this);
        auto *body = new QHBoxLayout;
        body->setContentsMargins(kPadding, 0, kPadding, 0);
        body->addWidget(options_.contentWidget);
        column->addLayout(body);
    } else {
        message_ = textLine(outsideLines(message, kMaxMessageLength), 14, 400, this);
        message_->setObjectName(QStringLiteral("alertMessage"));
        // Left-aligned: justifying a line of one long word spreads its letters apart.
        message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        message_->setContentsMargins(kPadding, 0, kPadding, 0);
        column->addWidget(message_);
    }
    column->addSpacing(24);

    line_ = hairline(this, false);
    column->addWidget(line_);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    if (options_.showLeftBtn) {
        left_ = new FlatTextButton(options_.leftBtnTitle.value_or(S::current().common_cancel()), QColor(), 14, 400,
                                   this);
        left_->setObjectName(QStringLiteral("alertLeft"));
        left_->setFixedHeight(kButtonHeight);
        // The title's width is ignored, so with equal stretch both buttons get the same share of
        // the row however long their titles are.
        left_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Has no callback of its own: a cancel is reported through the route's dismissal callback.
        connect(left_, &QAbstractButton::clicked, this, [] { dissmiss(); });
        buttons->addWidget(left_, 1);
        divider_ = hairline(this, true);
        buttons->addWidget(divider_);
    }
    right_ = new FlatTextButton(options_.rightBtnTitle.value_or(S::current().common_ok()), QColor(), 14, 600, this);
    right_->setObjectName(QStringLiteral("alertRight"));
    right_->setFixedHeight(kButtonHeight);
    right_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(right_, &QAbstractButton::clicked, this, [this] {
        // Closing deletes this card later; the action is taken out first.
        std::function<void()> action = options_.rightBtnTapped;
        // Closing goes by tag, so it comes before the action: an alert opened by the action would
        // carry the same tag and could be closed in place of this one. Without autoCallBackRight
        // the card stays open after the action.
        if (options_.autoCallBackRight) dissmiss();
        if (action) action();
    });
    buttons->addWidget(right_, 1);
    column->addLayout(buttons);

    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    manager->watch(this, [this] { applyTheme(); });
    // Has to come last, as it colours the title, the line and the buttons made above.
    applyTheme();
}

void CommonAlertWidget::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Searches the whole card, so a text field inside the content widget can be typed in at once;
    // otherwise the card takes the focus for its Enter handling.
    if (auto *field = findChild<QLineEdit *>()) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void CommonAlertWidget::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Only the alert's own focus: a field's Enter belongs to whoever set up the field.
    if (hasFocus() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select)) {
        // Goes through the button, so a key does just what a tap does. Repeats of a held key are
        // swallowed, so an Enter still down from before cannot confirm the alert.
        if (!event->isAutoRepeat()) right_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CommonAlertWidget::applyTheme() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    setColour(title_, QPalette::WindowText, tokens.color_text_1());
    // The message, the divider and the left button exist only in some layouts, so each is checked
    // first.
    if (message_) setColour(message_, QPalette::WindowText, tokens.color_text_1());
    setColour(line_, QPalette::Window, tokens.color_border_2());
    if (divider_) setColour(divider_, QPalette::Window, tokens.color_border_2());
    if (left_) left_->setColour(tokens.color_text_secondary_action());
    // A colour given in the options wins over the theme, and stays through theme changes.
    right_->setColour(options_.rightTitleBtnColor.value_or(tokens.color_text_1()));
    // The card's background is read from the theme in paintEvent(), so it needs a repaint of its
    // own.
    update();
}

void CommonAlertWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Only the rounded shape is filled; the corners outside it show what lies behind the card.
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(card, OVThemeManager::shared().tokens().color_bg_1());
}

}  // namespace ov

#include "moc_common_alert_widget.cpp"
