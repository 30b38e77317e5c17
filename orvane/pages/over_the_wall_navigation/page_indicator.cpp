/*
 * Draws a slider-like page marker: setPosition() stores a clamped position and paintEvent() turns
 * it into an offset along the track.
 */
#include "orvane/pages/over_the_wall_navigation/page_indicator.h"

#include <QPainter>

#include "orvane/utils/design_units.h"

namespace ov {

PageIndicator::PageIndicator(int count, QColor track, QColor segment, QWidget *parent)
    : QWidget(parent), count_(count), track_(track), segment_(segment) {
    setObjectName(QStringLiteral("pageIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At least one slot wide, so a count of 0 still gives a visible track.
    setFixedSize(du(12) * std::max(count, 1), du(4));
}

void PageIndicator::setPosition(double position) {
    // With 3 pages, 2.4 becomes 2. The inner max keeps the upper bound from dropping below 0,
    // which std::clamp does not allow.
    position_ = std::clamp(position, 0.0, double(std::max(count_ - 1, 0)));
    update();
}

void PageIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(track_);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const double slot = double(width()) / std::max(count_, 1);
    painter.setBrush(segment_);
    // With 3 slots of 12, position 0.5 puts the segment at 6, halfway between the first two pages.
    painter.drawRoundedRect(QRectF(slot * position_, 0, slot, height()), radius, radius);
}

}  // namespace ov

#include "moc_page_indicator.cpp"
