/*
 * Paints the rounded panel behind the settings lists and passes scroll areas on to the shared
 * themed scroll bar.
 */
#include "orvane/pages/account_setting/subpage/rule_list/list_card.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

void ListCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The colour is fetched at each paint, so a repaint after a theme change uses the new one.
    painter.fillPath(path, contentCardColour());
}

void useThinScrollBar(QAbstractScrollArea *area) { useThemedScrollBar(area); }

}  // namespace ov
