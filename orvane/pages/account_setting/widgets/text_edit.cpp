/*
 * Keeps a one-line field and the caller's text controller equal in both directions. A change in
 * the field goes to the controller and then to refresh(), which swaps the clear and paste buttons
 * and refits the hint; a change in the controller goes to the field and so takes the same path.
 * Both directions stop on equal text, so one change goes round once. The hint is also refitted
 * when the field is resized, since its room depends on the layout.
 */
#include "orvane/pages/account_setting/widgets/text_edit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
constexpr int kTextSize = 15;
constexpr int kSmallestTextSize = 12;
// QLineEdit keeps this much free on either side of its text.
constexpr int kLineEditMargin = 2;
constexpr int kClearSide = 18;
constexpr int kHeight = 44;
}  // namespace

TextEdit::TextEdit(TextEditingController *controller, std::function<void()> onPaste, const QString &hint,
                   std::optional<int> maxLength, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("textEdit"));
    setFixedHeight(du(kHeight));
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(du(12), 0, du(10), 0);
    row->setSpacing(du(8));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("textEditField"));
    field_->setFrame(false);
    field_->setPlaceholderText(hint);
    // Without a limit QLineEdit keeps its own default maximum.
    if (maxLength) field_->setMaxLength(*maxLength);
    QFont font = field_->font();
    font.setPixelSize(sp(kTextSize));
    field_->setFont(font);
    QPalette palette = field_->palette();
    // The transparent base lets the rounded background drawn in paintEvent show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color_text_1());
    palette.setColor(QPalette::PlaceholderText, tokens.color_text_2());
    field_->setPalette(palette);
    row->addWidget(field_, 1);
    field_->installEventFilter(this);
    clear_ = new ImageButton(OVImgUtils::imgName(QStringLiteral("invate_code_clear.png")),
                             QSizeF(du(kClearSide), du(kClearSide)), QSize(du(28), du(28)), std::nullopt, this);
    clear_->setObjectName(QStringLiteral("textEditClear"));
    // A click must not take the keyboard focus from the field, so that typing can go on after
    // clearing.
    clear_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(clear_);
    paste_ = new FlatTextButton(S::current().paste(), tokens.color_text_3(), 14, 500, this);
    paste_->setObjectName(QStringLiteral("textEditPaste"));
    paste_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(paste_);

    // Copied before the signals are connected, so the first text does not echo to the controller;
    // the refresh() at the end of the constructor sets the buttons for it.
    if (controller_) field_->setText(controller_->text());
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (controller_) controller_->setText(text);
        refresh();
    });
    if (controller_) {
        connect(controller_, &TextEditingController::changed, this, [this](const QString &text) {
            // Ends the echo: text that came from the field is already there and is not set again,
            // which would also move the cursor.
            if (field_->text() != text) field_->setText(text);
        });
    }
    connect(clear_, &QAbstractButton::clicked, this, [this] { field_->clear(); });
    connect(paste_, &QAbstractButton::clicked, this, [onPaste = std::move(onPaste)] {
        if (onPaste) onPaste();
    });
    refresh();
}

void TextEdit::refresh() {
    const bool empty = field_->text().isEmpty();
    clear_->setVisible(!empty);
    paste_->setVisible(empty);
    fitHint();
}

// Only watches: the base result is returned, so the field still handles its own resize.
bool TextEdit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::Resize) fitHint();
    return QWidget::eventFilter(watched, event);
}

// The field draws its hint and its text in one font: a hint too long for the field is set
// smaller only while it shows; what the user types or pastes takes the full size.
void TextEdit::fitHint() {
    const QString hint = field_->placeholderText();
    const int room = field_->contentsRect().width() - 2 * kLineEditMargin;
    QFont font = field_->font();
    font.setPixelSize(sp(kTextSize));
    if (field_->text().isEmpty() && !hint.isEmpty() && room > 0) {
        // Goes down one pixel at a time and stops at the first size that fits. With room 196, a
        // hint 210 wide at 15 and 195 wide at 14 is set at 14. At the smallest size it stops even
        // if the hint is still too wide.
        for (int size = sp(kTextSize); size >= sp(kSmallestTextSize); --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(hint) <= room || size == sp(kSmallestTextSize)) break;
        }
    }
    // Setting a font can cause a new layout and another resize; the comparison lets that settle.
    if (font.pixelSize() != field_->font().pixelSize()) field_->setFont(font);
}

// A widget can be shown many times; focused_ leaves the focus alone after the first. The field is
// the timer's context, so the delayed call is dropped if the field is deleted before it runs.
void TextEdit::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (focused_) return;
    focused_ = true;
    field_->setFocus();
    // Again after the first frame, once the dialog holding it has taken the focus.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

void TextEdit::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), du(8), du(8));
    painter.fillPath(path, OVThemeManager::shared().tokens().color_card_1());
}

}  // namespace ov

#include "moc_text_edit.cpp"
