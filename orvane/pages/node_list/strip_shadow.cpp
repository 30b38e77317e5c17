/*
 * Paints a downward fade from a colour to transparent, kept as a pixmap that setColor() empties on
 * a change and the next paint() draws again.
 */
#include "orvane/pages/node_list/strip_shadow.h"

#include <QLinearGradient>
#include <QPainter>

namespace ov {

void StripShadow::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    picture_ = QPixmap();
}

void StripShadow::paint(QPainter &painter, int width, qreal ratio) {
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        // The shade changes downwards only.
        picture_ = QPixmap(QSize(1, depth_) * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter shade(&picture_);
        QLinearGradient fade(0, 0, 0, depth_);
        QColor colour = color_;
        fade.setColorAt(0, colour);
        // At 40% of the depth the shade keeps 35% of the colour's own alpha: 0.2 becomes 0.07.
        colour.setAlphaF(color_.alphaF() * 0.35);
        fade.setColorAt(0.4, colour);
        colour.setAlphaF(0);
        fade.setColorAt(1, colour);
        shade.fillRect(QRectF(0, 0, 1, depth_), fade);
    }
    // The source rectangle counts the pixmap's own pixels, hence height() and not depth_.
    painter.drawPixmap(QRectF(0, 0, width, depth_), picture_, QRectF(0, 0, 1, picture_.height()));
}

}  // namespace ov
