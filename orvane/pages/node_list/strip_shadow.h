#pragma once

#include <QColor>
#include <QPixmap>

class QPainter;

namespace ov {

// The soft shadow the mode strip casts on the list under it, drawn by the list itself along its
// top edge: nothing lies over the list, so a scroll step moves the pixels already drawn and only
// the band it uncovers is painted. The picture, one column stretched to any width, is made once
// per colour and pixel ratio.
class StripShadow {
public:
    explicit StripShadow(int depth) : depth_(depth) {}

    int depth() const { return depth_; }
    void setColor(const QColor &color);
    // Draws the shadow from the painter's top edge down, `width` wide.
    void paint(QPainter &painter, int width, qreal ratio);

private:
    int depth_;
    QColor color_;
    QPixmap picture_;
};

}  // namespace ov
