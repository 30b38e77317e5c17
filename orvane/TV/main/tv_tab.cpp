/*
 * Keeps no selected flag of its own: gaining the focus passes the tab's index to the shared logic,
 * and painting compares that index with the logic's current one.
 */
#include "orvane/TV/main/tv_tab.h"

#include <QPainter>

#include "orvane/TV/focus/tv_focus_nodes.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/widgets/tv_style.h"

namespace ov {

TvTab::TvTab(int index, TVMainLogic *logic, QWidget *parent) : QWidget(parent), index_(index), logic_(logic) {
    item_ = TvFocusItem::attach(this, QStringLiteral("tab-%1").arg(index));
    setObjectName(item_->id);
    item_->reveal = true;
    if (index == 0) {
        item_->autofocus = true;
        item_->entry = true;
    }
    // The repaint runs on loss too, since hasFocus() feeds the highlight; a tab left for its page
    // stays lit while it is the current index.
    item_->onFocusChange = [this](bool focused) {
        if (focused) logic_->selectTab(index_);
        update();
    };
    // Down on tab 2 is taken when enterOptionLeftMenu() succeeds; on failure, or for another
    // direction, the handler returns false.
    if (index == 2) {
        item_->onDirection = [this](TvDirection direction) {
            return direction == TvDirection::Down && logic_->enterOptionLeftMenu();
        };
    }
}

void TvTab::setTitle(const QString &title) {
    title_ = title;
    update();
}

bool TvTab::isHighlighted() const { return hasFocus() || logic_->currentIndex() == index_; }

void TvTab::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = isHighlighted();
    if (lit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(TvStyle::kHalfWhite));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    painter.setPen(QColor::fromRgba(lit ? TvStyle::kText : TvStyle::kDimText));
    painter.setFont(TvStyle::font(22, lit ? QFont::DemiBold : QFont::Medium));
    painter.drawText(rect(), Qt::AlignCenter, title_);
}

}  // namespace ov

#include "moc_tv_tab.cpp"
