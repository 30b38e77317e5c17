/*
 * Draws a country tile whose measures are blended between a resting and a focused look by one
 * progress value, t. A focus change sets the animation's target, and each step places the flag
 * child again and repaints the tile. placeFlag() and paintEvent() work out the same inner
 * rectangle separately, and the name hangs below the flag's geometry, so a change to the margins
 * has to be made in both.
 */
#include "orvane/TV/widgets/tv_node_tile.h"

#include <QPainter>
#include <QResizeEvent>

#include "orvane/TV/focus/tv_focus_nodes.h"
#include "orvane/TV/widgets/tv_flag_image.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"

namespace ov {

namespace {
constexpr double kFlag = 148;
constexpr double kFlagFocused = 160;
constexpr double kMargin = 10;
constexpr double kText = 16;
constexpr double kTextFocused = 18;
constexpr int kDot = 14;

// Linear blend: mix(10, 0, 0.5) is 5.
double mix(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

TvNodeTile::TvNodeTile(QWidget *parent) : QWidget(parent) {
    item_ = TvFocusItem::attach(this);
    flag_ = new TvFlagImage(this);
    focus_ = new TvFocusAnimation(this, [this](double) { placeFlag(); });
    // Hooked last, since a focus change goes through focus_ and on to flag_.
    item_->onFocusChange = [this](bool focused) { focus_->setTarget(focused); };
}

void TvNodeTile::setNode(const NodePtr &node, bool current) {
    node_ = node;
    current_ = current;
    if (node) flag_->setFlag(node->countryImg(), node->country());
    update();
}

void TvNodeTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFlag();
}

void TvNodeTile::placeFlag() {
    const double t = focus_->value();
    // The margin shrinks from 10 to 0 with focus, so the tile seems to grow while the widget keeps
    // its size and its neighbours stay put.
    const QRectF inner = QRectF(rect()).adjusted(mix(kMargin, 0, t), mix(kMargin, 0, t), -mix(kMargin, 0, t),
                                                  -mix(kMargin, 0, t));
    // The flag fills the tile's width share above the name line.
    const double textLine = mix(kText, kTextFocused, t) + 18;
    const double room = qMin(inner.height() - textLine - 8, inner.width());
    // In a tile of 200 by 180 at rest, the inner box is 180 by 160, the room 118 and the side 148
    // * 0.62 = 91.76; with focus the side is 99.2. In a small tile the room is the limit.
    const double side = qMin(room, mix(kFlag, kFlagFocused, t) * 0.62);
    flag_->setGeometry(QRectF(inner.center().x() - side / 2, inner.top() + 12, side, side).toRect());
}

void TvNodeTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = focus_->value();
    const QRectF inner = QRectF(rect()).adjusted(mix(kMargin, 0, t), mix(kMargin, 0, t), -mix(kMargin, 0, t),
                                                  -mix(kMargin, 0, t));
    QColor face(255, 255, 255, int(mix(14, 46, t)));
    // The outline fades in with t, and close to 0 the pen is dropped altogether.
    painter.setPen(t > 0.01 ? QPen(QColor(255, 255, 255, int(230 * t)), 2) : Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(inner.adjusted(1, 1, -1, -1), 14, 14);
    if (!node_) return;
    painter.setPen(QColor::fromRgba(TvStyle::kText));
    painter.setFont(TvStyle::font(qRound(mix(kText, kTextFocused, t)), t > 0.5 ? QFont::DemiBold : QFont::Medium));
    // Starts 6 below the flag and ends 4 above the inner bottom, with 8 free on either side.
    const QRectF textBox(inner.left() + 8, flag_->geometry().bottom() + 6, inner.width() - 16,
                         inner.bottom() - flag_->geometry().bottom() - 10);
    // Measured with the painter's current font, so the font has to be set before this.
    const QString name = painter.fontMetrics().elidedText(node_->countryName(), Qt::ElideRight, int(textBox.width()));
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter, name);
    if (current_) {
        const QRectF dot(inner.right() - kDot - 12, inner.top() + 12, kDot, kDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x10, 0xE5, 0x90, 90));
        // The halo adds 4 on each side of the 14 pixel dot, 22 across, and is drawn first so that
        // the solid dot lies on top.
        painter.drawEllipse(dot.adjusted(-4, -4, 4, 4));
        painter.setBrush(QColor::fromRgba(TvStyle::kGreen));
        painter.drawEllipse(dot);
    }
}

}  // namespace ov

#include "moc_tv_node_tile.cpp"
