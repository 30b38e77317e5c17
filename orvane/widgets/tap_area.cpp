/*
 * Runs a stored callback when the left button is released inside the widget; an empty callback
 * makes the tap do nothing.
 */
#include "orvane/widgets/tap_area.h"

#include <QMouseEvent>

namespace ov {

TapArea::TapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

}  // namespace ov

#include "moc_tap_area.cpp"
