/*
 * Paints a button as bare centred text; clicks and the text itself come from QAbstractButton, and
 * the font is fixed at construction while the colour can change later.
 */
#include "orvane/widgets/flat_text_button.h"

#include <QPainter>

#include "orvane/widgets/ov_text_style.h"

namespace ov {

FlatTextButton::FlatTextButton(const QString &text, QColor colour, int pixelSize, int weight, QWidget *parent)
    : QAbstractButton(parent), colour_(colour) {
    setText(text);
    setFont(OVTextStyle{{}, double(pixelSize), weight, {}, {}}.font(font()));
    setCursor(Qt::PointingHandCursor);
}

void FlatTextButton::setColour(QColor colour) {
    colour_ = colour;
    update();
}

QSize FlatTextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The text is centred, so this leaves 8 pixels on each side and 4 above and below: a 60-pixel
    // text asks for 76.
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
}

void FlatTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_);
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignCenter, shown);
}

}  // namespace ov

#include "moc_flat_text_button.cpp"
