/*
 * Draws a tick from proportions of its box, so one routine serves list rows and the stand-alone
 * widget at any size. The row delegate calls it with its own painter; TickMark calls it from its
 * paint event with its stored flag. The painter's state is saved and restored around the drawing,
 * so a caller's pen and brush survive.
 */
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"

#include <QPainter>
#include <QPainterPath>

#include "orvane/configs/ov_theme_manager.h"

namespace ov {

void paintTickMark(QPainter &painter, const QRectF &box, bool ticked) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    // The disc is the largest square centred in the box: a box of 40 by 20 gives side 20, starting
    // 10 from the left.
    const QRectF disc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    if (ticked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color_symbol_19());
        painter.drawEllipse(disc);
        QPainterPath check;
        check.moveTo(disc.left() + side * 0.28, disc.top() + side * 0.52);
        check.lineTo(disc.left() + side * 0.44, disc.top() + side * 0.67);
        check.lineTo(disc.left() + side * 0.72, disc.top() + side * 0.37);
        painter.setPen(QPen(tokens.color_bg_1(), side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        // The ring is 8 percent of the side but at least 1.5 wide: side 20 gives 1.6, side 16
        // would give 1.28 and gets 1.5.
        const qreal pen = std::max<qreal>(1.5, side * 0.08);
        painter.setPen(QPen(tokens.color_symbol_20(), pen));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its outline, so the ring is drawn in by half the pen to keep it
        // inside the box.
        painter.drawEllipse(disc.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    }
    painter.restore();
}

TickMark::TickMark(bool ticked, int side, QWidget *parent) : QWidget(parent), ticked_(ticked) { setFixedSize(side, side); }

void TickMark::setTicked(bool ticked) {
    if (ticked_ == ticked) return;
    ticked_ = ticked;
    update();
}

void TickMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintTickMark(painter, QRectF(rect()), ticked_);
}

}  // namespace ov
