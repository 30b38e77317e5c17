/*
 * Draws the square items of the tab rail and the floating title beside the hovered one. The
 * selection and the hovered index live in the logic object, while an item keeps its own hover flag
 * and red dot. Entering or leaving an item writes the hovered index to the logic, and a left click
 * hands the tap to it. Items read the selection while painting, so a change of tab shows after the
 * next repaint, which rebuild() asks for.
 */
#include "orvane/desktop/win_tab_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
constexpr int kDotSide = 8;
constexpr int kLabelHeight = 36;
constexpr int kArrowWidth = 6;
constexpr int kLabelPadding = 12;
constexpr int kLabelTextSize = 13;
}  // namespace

WinTabItem::WinTabItem(int index, WinMainTabbarViewLogic *logic, QWidget *parent)
    : QWidget(parent), index_(index), logic_(logic) {
    setObjectName(QStringLiteral("tabItem%1").arg(index));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    rebuild();
}

// The logic is held through a QPointer, so an item that outlives it falls back to the unselected
// icon.
QString WinTabItem::iconPath() const {
    return iconPath(index_, logic_ && index_ == logic_->state.selectedIndex, OVThemeManager::shared().isDarkMode());
}

// Only the unselected form has a dark variant: index 1 gives tab_sel_1.png when selected,
// otherwise tab_nor_1.png or tab_nor_1_dark.png.
QString WinTabItem::iconPath(int index, bool selected, bool dark) {
    if (selected) return OVImgUtils::tabImg(QStringLiteral("tab_sel_%1.png").arg(index));
    return OVImgUtils::tabImg(QStringLiteral("tab_nor_%1%2.png").arg(index).arg(dark ? QStringLiteral("_dark") : QString()));
}

// The path and the kIconSide square must match what paintEvent() asks for, or the icons drawn
// ahead are not the ones painted.
void WinTabItem::prepareIcons(int selectedIndex, qreal devicePixelRatio) {
    const bool dark = OVThemeManager::shared().isDarkMode();
    for (int i = 0; i < WinMainTabbarViewLogic::kItemCount; ++i)
        (void)OVAssets::prepare(iconPath(i, i == selectedIndex, dark), QSizeF(kIconSide, kIconSide), devicePixelRatio);
}

// Items other than 2 and 3 never get a dot. Without the logic, item 2 clears its own.
void WinTabItem::rebuild() {
    if (index_ == 2) redDot_ = logic_ && logic_->state.hasMineBridge;
    // The notices dot follows the last answer both ways.
    if (index_ == 3) redDot_ = ShellCollaborators::shared().hasUnreadNotices();
    update();
}

void WinTabItem::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = logic_ && index_ == logic_->state.selectedIndex;
    if (hovered_ || selected) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 12, 12);
        QColor fill = tokens.color_text_3();
        fill.setAlpha(selected ? 28 : 16);
        painter.fillPath(box, fill);
    }
    // In a 56 pixel item the 26 pixel icon starts at (56 - 26) / 2 = 15 and ends at 41. The dot
    // then starts at x 37 and y 12, centred on the icon's right edge.
    const QRectF icon((width() - kIconSide) / 2.0, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
    painter.drawImage(icon, OVAssets::render(iconPath(), icon.size(), devicePixelRatioF()));
    if (redDot_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color_text_4());
        painter.drawEllipse(QRectF(icon.right() - kDotSide / 2.0, icon.top() - kDotSide / 2.0 + 1, kDotSide, kDotSide));
    }
}

void WinTabItem::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    if (logic_) logic_->setHoveredIndex(index_);
    update();
}

void WinTabItem::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    // Clears the index only while it is still this item's, so a neighbour that has already taken
    // the hover keeps it.
    if (logic_ && logic_->hoveredIndex() == index_) logic_->setHoveredIndex(WinMainTabbarViewLogic::kNoHover);
    update();
}

void WinTabItem::mouseReleaseEvent(QMouseEvent *event) {
    // The release must fall inside the item, so dragging off before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !logic_) return;
    startDetached(logic_->tapItem(index_), "rail tap");
}

WinHoverLabel::WinHoverLabel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hoverLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The font is set on the widget because sizeHint() measures the title with it and paintEvent()
    // draws with it.
    QFont font = this->font();
    font.setPixelSize(sp(kLabelTextSize));
    font.setWeight(QFont::Medium);
    setFont(font);
}

void WinHoverLabel::setTitle(const QString &title) {
    title_ = title;
    resize(sizeHint());
    update();
}

QSize WinHoverLabel::sizeHint() const {
    // A title 50 pixels wide gives 6 + 2 * 12 + 50 = 80 pixels.
    return {kArrowWidth + 2 * kLabelPadding + fontMetrics().horizontalAdvance(title_), kLabelHeight};
}

void WinHoverLabel::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF arrow(0, (height() - 12) / 2.0, kArrowWidth, 12);
    painter.drawImage(arrow, OVAssets::render(OVImgUtils::imgName(QStringLiteral("arrow_left.png")), arrow.size(),
                                              devicePixelRatioF()));
    QPainterPath box;
    // The box starts half a pixel under the arrow, so no gap shows between them.
    const QRectF body(kArrowWidth - 0.5, 0, width() - kArrowWidth + 0.5, height());
    box.addRoundedRect(body, 8, 8);
    painter.fillPath(box, tokens.color_card_22());
    painter.setPen(Qt::white);
    painter.drawText(body, Qt::AlignCenter, title_);
}

}  // namespace ov

#include "moc_win_tab_item.cpp"
