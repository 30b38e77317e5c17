/*
 * Draws the test icon or the running animation into a given box and tests taps against it; it
 * keeps no clock, so the caller supplies the phase on every paint.
 */
#include "orvane/pages/node_list/test_delay_widget.h"

#include <QPainter>
#include <QPainterPath>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/node_list/asset_pixmaps.h"
#include "orvane/utils/design_units.h"

namespace ov {

bool TestDelayWidget::contains(const QPointF &point) const {
    const double margin = du(8);
    return box_.adjusted(-margin, -margin, margin, margin).contains(point);
}

void TestDelayWidget::paint(QPainter &painter, AssetPixmaps &pixmaps, double turn, bool dark) const {
    if (!testing_) {
        const QPixmap &icon = pixmaps.get(QStringLiteral("assets/svg/new_node_list/test_delay.svg"), box_.size(),
                                          painter.device()->devicePixelRatioF());
        painter.drawPixmap(box_.topLeft(), icon);
        return;
    }
    // The testing animation: a faint ring with a turning arc.
    const QColor accent = OVThemeManager::shared().tokens().color_text_7();
    QColor faint = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 25);
    const double pen = box_.width() * 0.1;
    // A stroke is centred on its path, so this inset keeps it inside the box: 22 wide gives a pen
    // of 2.2 and half of that to spare.
    const QRectF ring = box_.adjusted(pen, pen, -pen, -pen);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faint, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(accent, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, anticlockwise, so the minus turns the arc clockwise: a
    // turn of 0.25 gives -1440, which is 90 degrees.
    const int start = int(-turn * 360 * 16) % (360 * 16);
    painter.drawArc(ring, start, 100 * 16);
    painter.restore();
}

}  // namespace ov
