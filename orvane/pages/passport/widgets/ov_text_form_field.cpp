/*
 * Lays a QLineEdit, a clear button and optional side widgets into a painted box, with an error
 * line beneath. An edit goes from the input to the owner's onChanged and then to refresh(); the
 * owner answers through setError(), which stores the mark in params_ and refreshes again. Focus
 * changes come in through eventFilter(), as the input is a separate widget. Colours come from
 * tokens(): applyTheme() puts them into the palettes of the children, while the box reads them
 * each time it paints.
 */
#include "orvane/pages/passport/widgets/ov_text_form_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
// The two text sizes go through sp() where they are used, the heights and radii through du().
constexpr int kTextSize = 15;
constexpr int kErrorSize = 12;
constexpr int kHeight = 46;
constexpr int kBoxedHeight = 52;
constexpr int kRadius = 12;
constexpr int kBoxedRadius = 6;
}  // namespace

// The bordered, filled and rounded box around the input; its children are clipped to the
// rounding by the margins, which keep them inside the straight part of the box.
class OVTextFormField::Box : public QWidget {
public:
    // The box keeps no copy of the style: it reads the field's params_ at paint time, so a change
    // there needs only box_->update().
    Box(OVTextFormField *field) : QWidget(field), field_(field) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OVDesignToken &tokens = field_->tokens();
        const double radius = du(field_->params_.isBoxedStyle ? kBoxedRadius : kRadius);
        // A 1 wide pen is centred on its path, so the path is moved in by half a pixel. In a box
        // 100 wide it runs from 0.5 to 99.5 and the stroke covers 0 to 100; without this the
        // widget's edge would cut off half of it.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(area, radius, radius);
        painter.fillPath(path, field_->params_.fillColor.value_or(tokens.color_bg_1()));
        // Drawn after the fill, which would otherwise cover the inner half of the line.
        painter.setPen(QPen(field_->effectiveBorderColor(), 1));
        painter.drawPath(path);
    }

private:
    OVTextFormField *field_;
};

OVTextFormField::OVTextFormField(Params params, QWidget *parent) : QWidget(parent), params_(std::move(params)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(du(4));

    box_ = new Box(this);
    box_->setFixedHeight(du(params_.isBoxedStyle ? kBoxedHeight : kHeight));
    auto *row = new QHBoxLayout(box_);
    row->setContentsMargins(du(14), 0, du(12), 0);
    row->setSpacing(du(8));
    if (params_.prefixIcon) {
        params_.prefixIcon->setParent(box_);
        row->addWidget(params_.prefixIcon);
        auto *divider = new QWidget(box_);
        // applyTheme() finds the divider by this name, as no member points to it.
        divider->setObjectName(QStringLiteral("textFormFieldDivider"));
        divider->setFixedSize(1, du(16));
        // A plain child widget paints no background by itself; without this the Window colour set
        // in applyTheme() would not show.
        divider->setAutoFillBackground(true);
        row->addWidget(divider);
    }
    input_ = new QLineEdit(box_);
    input_->setObjectName(QStringLiteral("textFormFieldInput"));
    input_->setFrame(false);
    // The macOS focus ring would appear around the input, inside the box's own border.
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    input_->setPlaceholderText(params_.hintText);
    // Set before the initial text, so that is cut too: of 20 units the first 16 stay, and
    // onChanged reports those 16.
    if (params_.isLimitLength) input_->setMaxLength(kMaxLength);
    // These are only hints to the input method. Whether the text is hidden depends on the echo
    // mode alone.
    if (params_.keyboardType == KeyboardType::visiblePassword) {
        input_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    }
    input_->setEchoMode(params_.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    QFont font = input_->font();
    font.setPixelSize(sp(kTextSize));
    input_->setFont(font);
    input_->installEventFilter(this);
    // The stretch of 1 gives the input all the spare width, including the room of the clear button
    // while that is hidden.
    row->addWidget(input_, 1);

    clear_ = new ImageButton(OVImgUtils::svgImgName(QStringLiteral("input_clear.svg")), QSizeF(du(16), du(16)),
                             QSize(du(24), du(24)), std::nullopt, box_);
    clear_->setObjectName(QStringLiteral("textFormFieldClear"));
    // The input keeps the focus while the button is pressed.
    clear_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(clear_);
    if (params_.suffix) {
        params_.suffix->setParent(box_);
        row->addWidget(params_.suffix);
    }
    column->addWidget(box_);

    error_ = new PlainLabel(this);
    error_->setObjectName(QStringLiteral("textFormFieldError"));
    // A long message wraps and makes the field taller; while the label is hidden it takes no
    // height in the column.
    error_->setWordWrap(true);
    error_->setContentsMargins(du(4), 0, du(4), 0);
    QFont errorFont = error_->font();
    errorFont.setPixelSize(sp(kErrorSize));
    error_->setFont(errorFont);
    column->addWidget(error_);

    // textChanged, unlike textEdited, also fires for changes made in code, so setText() and the
    // clear button reach the owner by the same path as typing.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (params_.onChanged) params_.onChanged(text);
        refresh();
    });
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        if (params_.onSubmitted) params_.onSubmitted();
    });
    // The button takes no focus, so pressing it causes no FocusOut and onFocusLost is called by
    // hand. clear() has by then reported the empty text through onChanged, so a check made in
    // onFocusLost sees the new value.
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        input_->clear();
        if (params_.onFocusLost) params_.onFocusLost();
    });
    OVThemeManager::shared().watch(this, [this] { applyTheme(); });

    applyTheme();
    // This must follow the connections above for onChanged to hear it. Setting an empty text on an
    // empty input changes nothing and emits no signal, hence the separate call below.
    input_->setText(params_.initialText);
    // The owner's copy matches the field from the first moment, also for an empty start.
    if (params_.initialText.isEmpty() && params_.onChanged) params_.onChanged(QString());
    // Needed for an empty start, where no textChanged has run refresh() and the clear button and
    // error line would still be showing.
    refresh();
}

// The input loses the focus while it is destroyed; the owner hears nothing of that.
OVTextFormField::~OVTextFormField() { input_->removeEventFilter(this); }

QString OVTextFormField::text() const { return input_->text(); }

// Setting the text that the input already holds reports nothing.
void OVTextFormField::setText(const QString &text) { input_->setText(text); }

// The early return lets an owner push its mark after every keystroke without a repaint. The text
// is stored even when isError is false, and its label then stays hidden.
void OVTextFormField::setError(bool isError, const QString &errorText) {
    if (params_.isError == isError && params_.errorText == errorText) return;
    params_.isError = isError;
    params_.errorText = errorText;
    refresh();
}

void OVTextFormField::setObscureText(bool obscure) {
    params_.obscureText = obscure;
    input_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void OVTextFormField::setFillColor(std::optional<QColor> colour) {
    params_.fillColor = colour;
    box_->update();
}

const OVDesignToken &OVTextFormField::tokens() const {
    return params_.fixedTokens ? *params_.fixedTokens : OVThemeManager::shared().tokens();
}

// The first match wins. A borderColor from the owner holds even in error, so only the message
// shows the mark then; a boxed field in error gets the warning colour, and turns transparent once
// the error is gone.
QColor OVTextFormField::effectiveBorderColor() const {
    if (params_.borderColor) return *params_.borderColor;
    const OVDesignToken &tokens = this->tokens();
    if (params_.isError) return tokens.color_text_warning();
    if (params_.isBoxedStyle) return Qt::transparent;
    return tokens.color_card_1();
}

// The filter only watches: the event goes on to the input, which still needs it for its cursor and
// selection.
bool OVTextFormField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == input_) {
        if (event->type() == QEvent::FocusIn) {
            hasFocus_ = true;
            refresh();
        } else if (event->type() == QEvent::FocusOut) {
            // Runs before the flag drops, so inputHasFocus() is still true inside the callback.
            // The refresh() afterwards hides the clear button and shows any mark the callback has
            // set.
            if (params_.onFocusLost) params_.onFocusLost();
            hasFocus_ = false;
            refresh();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OVTextFormField::applyTheme() {
    const OVDesignToken &tokens = this->tokens();
    QPalette palette = input_->palette();
    // Lets the fill painted by the box show through the input.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color_text_1());
    palette.setColor(QPalette::PlaceholderText, tokens.color_text_2());
    input_->setPalette(palette);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, tokens.color_text_warning());
    error_->setPalette(errorPalette);
    // Null when the field was built without a prefix icon.
    if (auto *divider = box_->findChild<QWidget *>(QStringLiteral("textFormFieldDivider"))) {
        QPalette dividerPalette = divider->palette();
        dividerPalette.setColor(QPalette::Window, tokens.color_border_1());
        divider->setPalette(dividerPalette);
    }
    box_->update();
}

// Derives the visible parts from the current text, focus and error mark, so it may run at any time
// and as often as needed. With focus and "abc" the clear button shows; once the text is empty it
// goes. The box is repainted because its border depends on the mark.
void OVTextFormField::refresh() {
    clear_->setVisible(hasFocus_ && !input_->text().isEmpty());
    error_->setText(params_.errorText);
    error_->setVisible(params_.isError);
    box_->update();
}

}  // namespace ov

#include "moc_ov_text_form_field.cpp"
