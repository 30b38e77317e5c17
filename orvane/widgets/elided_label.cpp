/*
 * Draws one line of text in one colour and cuts it on the right at each paint, so the full text is
 * kept and reappears when the label widens.
 */
#include "orvane/widgets/elided_label.h"

#include <QPainter>

namespace ov {

ElidedLabel::ElidedLabel(const QString &text, const OVTextStyle &style, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), text_(text), colour_(style.color.value_or(Qt::black)), alignment_(alignment) {
    setFont(style.font(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text) {
    text_ = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColour(QColor colour) {
    colour_ = colour;
    update();
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }

QSize ElidedLabel::sizeHint() const {
    // With a pixel to spare over the text's advance, a label at its hinted width shows the text
    // uncut.
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

// Zero width lets a layout squeeze the label, which then elides, while the height stays one line.
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), int(alignment_ | Qt::TextSingleLine), shownText());
}

}  // namespace ov

#include "moc_elided_label.cpp"
