/*
 * Draws elided single-line text from a cache of laid-out texts; the pen is no part of the key, so
 * a colour change needs no new layout.
 */
#include "orvane/pages/node_list/elided_texts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace ov {

void ElidedTexts::draw(QPainter &painter, const QRect &box, const QString &text) {
    if (box.width() <= 0 || text.isEmpty()) return;
    const QFont &font = painter.font();
    const QString key = font.key() + QChar(0x1f) + QString::number(box.width()) + QChar(0x1f) + text;
    auto found = texts_.constFind(key);
    if (found == texts_.constEnd()) {
        // Checked before the insertion, so the cache holds at most kLimit entries.
        if (texts_.size() >= kLimit) texts_.clear();
        QStaticText laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        laidOut.prepare(QTransform(), font);
        found = texts_.insert(key, laidOut);
    }
    // In a box 54 high with a line height of 18, the text starts 18 below the top.
    const qreal height = QFontMetricsF(font).height();
    painter.drawStaticText(QPointF(box.left(), box.top() + (box.height() - height) / 2.0), *found);
}

}  // namespace ov
