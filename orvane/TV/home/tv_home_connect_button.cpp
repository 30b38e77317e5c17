/*
 * Paints a sliding two-state switch and keeps it moving while it is shown. The setters store
 * state, slide_ supplies the knob position from 0 to 1, and a repeating timer asks for repaints
 * that read both. paintEvent() works from back to front: focus ring, track, arrows in the free
 * lane, knob, then symbol and word.
 */
#include "orvane/TV/home/tv_home_connect_button.h"

#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"

namespace ov {

namespace {
constexpr QRgb kTrackGrey = 0xFFDCD8E8;
constexpr QRgb kTrackYellowStart = 0xFFFFBA1A;
constexpr QRgb kTrackYellowEnd = 0xFFFFE81A;
constexpr std::chrono::milliseconds kFrame{33};
constexpr std::chrono::milliseconds kCycle{1200};
}  // namespace

TVHomeConnectButton::TVHomeConnectButton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-connect-toggle"));
    setFocusPolicy(Qt::NoFocus);
    slide_ = new TvFocusAnimation(this);
    frames_.setInterval(kFrame);
    // The timer only asks for repaints; the arrows take their position from clock_, so a late
    // frame does not change their speed.
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_.start();
}

void TVHomeConnectButton::setValue(bool on) {
    if (value_ == on) return;
    value_ = on;
    slide_->setTarget(on);
}

void TVHomeConnectButton::setConnected(bool connected) {
    connected_ = connected;
    update();
}

void TVHomeConnectButton::setArrows(Arrows arrows) {
    arrows_ = arrows;
    update();
}

void TVHomeConnectButton::setKnobText(const QString &text, int pixels) {
    knobText_ = text;
    knobPixels_ = pixels;
    update();
}

void TVHomeConnectButton::setFocusLevel(double level) {
    focusLevel_ = level;
    update();
}

// The knob must have arrived, not just been sent: while slide_ is still below 1 the track stays
// grey even with the connection up.
bool TVHomeConnectButton::isHighlighted() const { return value_ && connected_ && slide_->value() >= 1.0; }

void TVHomeConnectButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    frames_.start();
}

void TVHomeConnectButton::hideEvent(QHideEvent *event) {
    frames_.stop();
    QWidget::hideEvent(event);
}

void TVHomeConnectButton::drawArrows(QPainter &painter, const QRectF &lane) {
    const double cycle = double(kCycle.count());
    // Maps elapsed time to a 0..1 share of the cycle: 1500 ms leaves 300 of 1200 ms, a phase of
    // 0.25.
    const double phase = std::fmod(double(clock_.elapsed()), cycle) / cycle;
    const QColor ink = isHighlighted() ? QColor(0x1A, 0x1C, 0x29) : QColor(0x6B, 0x68, 0x80);
    if (arrows_ == Arrows::connecting) {
        // Three dots lighting up one after another.
        for (int i = 0; i < 3; ++i) {
            // Each dot owns a third of the cycle, and adding 3 keeps the argument of fmod() from
            // going negative. At phase 0.5 dot 1 has local 0.5 and full glow (radius 7), while
            // dots 0 and 2 get 1.5 and 2.5 and stay dim.
            const double local = std::fmod(phase * 3 - i + 3, 3.0);
            const double glow = local < 1 ? std::sin(local * M_PI) : 0;
            QColor dot = ink;
            dot.setAlphaF(0.25 + 0.75 * glow);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            const double r = 5 + 2 * glow;
            painter.drawEllipse(QPointF(lane.center().x() + (i - 1) * 22, lane.center().y()), r, r);
        }
        return;
    }
    const bool right = arrows_ == Arrows::right;
    const double step = 18;
    painter.save();
    // The clip cuts chevrons off at the lane's ends; restore() has to lift it again, since the
    // knob painted afterwards lies outside the lane.
    painter.setClipRect(lane);
    for (int i = -1; i < 4; ++i) {
        // A chevron moves exactly one step per cycle, so when phase drops back to 0 each index
        // takes over the place its predecessor had reached. Starting at -1 fills the end where
        // they enter.
        double x = lane.left() + (i + phase) * step + 10;
        if (!right) x = lane.right() - (i + phase) * step - 10;
        // Fade in at one end and out at the other.
        const double along = qBound(0.0, (x - lane.left()) / lane.width(), 1.0);
        // The bound above keeps the sine from going negative for a chevron outside the lane;
        // opacity runs from 0.15 at the ends to 1 in the middle.
        const double alpha = std::sin(along * M_PI);
        QColor c = ink;
        c.setAlphaF(0.15 + 0.85 * alpha);
        painter.setPen(QPen(c, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double h = 9;
        const double w = right ? 6 : -6;
        const double cy = lane.center().y();
        QPainterPath chevron;
        chevron.moveTo(x - w / 2, cy - h);
        chevron.lineTo(x + w / 2, cy);
        chevron.lineTo(x - w / 2, cy + h);
        painter.drawPath(chevron);
    }
    painter.restore();
}

void TVHomeConnectButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double radius = track.height() / 2;
    if (focusLevel_ > 0) {
        QColor ring(Qt::white);
        ring.setAlphaF(0.9 * focusLevel_);
        painter.setPen(QPen(ring, 2.5));
        painter.setBrush(Qt::NoBrush);
        // A 2.5 pen centred 1.5 inside the edge covers 0.25 to 2.75, so the ring stays within the
        // widget and clear of the track, which starts at 4.
        const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    }
    if (isHighlighted()) {
        QLinearGradient yellow(track.topLeft(), track.topRight());
        yellow.setColorAt(0, QColor::fromRgba(kTrackYellowStart));
        yellow.setColorAt(1, QColor::fromRgba(kTrackYellowEnd));
        painter.setBrush(yellow);
    } else {
        painter.setBrush(QColor::fromRgba(kTrackGrey));
    }
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(track, radius, radius);

    const double inset = 5;
    const double knobWidth = track.width() * 0.5;
    const double knobHeight = track.height() - 2 * inset;
    const double left = track.left() + inset;
    const double right = track.right() - inset - knobWidth;
    // At 260 by 76 the track spans 4 to 256 and the knob is 126 wide, so x runs from 9 (off) to
    // 125 (on), with 67 halfway.
    const double x = left + (right - left) * slide_->value();
    const QRectF knob(x, track.top() + inset, knobWidth, knobHeight);
    // The arrows get the free side of the track and change sides at the halfway point, keeping 4
    // pixels from the knob and 10 from the track's end. At 260 wide both resting lanes are 107
    // wide.
    const QRectF lane = slide_->value() < 0.5 ? QRectF(knob.right() + 4, track.top(), track.right() - knob.right() - 14, track.height())
                                              : QRectF(track.left() + 10, track.top(), knob.left() - track.left() - 14, track.height());
    drawArrows(painter, lane);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(knob.translated(0, 2), knobHeight / 2, knobHeight / 2);
    // The knob's colours follow value_ at once, while its position follows slide_.
    painter.setBrush(value_ ? QColor(0x1A, 0x1C, 0x29) : QColor(0xFF, 0xFF, 0xFF));
    painter.drawRoundedRect(knob, knobHeight / 2, knobHeight / 2);

    // The power symbol, then the word.
    const QColor ink = value_ ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1A, 0x1C, 0x29);
    // The font is set before measuring because fontMetrics() reads the painter's current one.
    // Symbol, gap and word are then centred as one block.
    painter.setFont(TvStyle::font(knobPixels_, QFont::Bold));
    const double textWidth = painter.fontMetrics().horizontalAdvance(knobText_);
    const double iconSide = 18;
    const double gap = 8;
    const double start = knob.center().x() - (iconSide + gap + textWidth) / 2;
    const QRectF icon(start, knob.center().y() - iconSide / 2, iconSide, iconSide);
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(icon.adjusted(1, 2, -1, 0), 120 * 16, -240 * 16);
    painter.drawLine(QPointF(icon.center().x(), icon.top()), QPointF(icon.center().x(), icon.center().y()));
    painter.setPen(ink);
    painter.drawText(QRectF(start + iconSide + gap, knob.top(), textWidth + 2, knob.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     knobText_);
}

}  // namespace ov

#include "moc_tv_home_connect_button.cpp"
