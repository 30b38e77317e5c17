/*
 * Draws a dialog button by hand and ties it to the TV focus. The focus item attached in the
 * constructor reports focus changes, these set the target of the animation, and paintEvent() reads
 * the animated value to shape the face or the ring. The press action is stored in the focus item,
 * where the key handling finds it.
 */
#include "orvane/TV/dialogs/tv_dialog_button.h"

#include <QPainter>

#include "orvane/TV/focus/tv_focus_nodes.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"

namespace ov {

namespace {
constexpr double kInset = 10;
constexpr double kRadius = 5;
}  // namespace

TvDialogButton::TvDialogButton(const QString &text, QColor from, QColor to, QColor textColour, Look look,
                               QWidget *parent)
    : QWidget(parent), text_(text), from_(from), to_(to), textColour_(textColour), look_(look) {
    item_ = TvFocusItem::attach(this);
    item_->reveal = true;
    focus_ = new TvFocusAnimation(this);
    item_->onFocusChange = [this](bool focused) { focus_->setTarget(focused); };
}

void TvDialogButton::setOnPressed(std::function<void()> pressed) { item_->onSelect = std::move(pressed); }

void TvDialogButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = focus_->value();
    QRectF face = QRectF(rect());
    double radius = kRadius;
    if (look_ == Look::Inset) {
        // The inset shrinks as the focus comes in: 10 px at t = 0, 5 at 0.5, none at 1. A 196 x 54
        // button so grows from 176 x 34 to its full box.
        const double inset = kInset * (1 - t);
        face = face.adjusted(inset, inset, -inset, -inset);
    } else {
        // The margin leaves room for the ring: its 2 px line runs 1 px outside the face, so it
        // reaches 2 px out and is not clipped.
        face = face.adjusted(3, 3, -3, -3);
        radius = face.height() / 2;
    }
    QLinearGradient fill(face.topLeft(), face.topRight());
    fill.setColorAt(0, from_);
    fill.setColorAt(1, to_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(face, radius, radius);
    if (look_ == Look::Pill && t > 0) {
        QColor ring(Qt::white);
        ring.setAlphaF(t);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    painter.setPen(textColour_);
    painter.setFont(TvStyle::font(look_ == Look::Pill ? 20 : 16, QFont::Medium));
    painter.drawText(face, Qt::AlignCenter, text_);
}

}  // namespace ov

#include "moc_tv_dialog_button.cpp"
