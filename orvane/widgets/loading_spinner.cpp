/*
 * Draws a faint ring with a brighter arc turning on it. An endless animation writes angle_ and
 * asks for a repaint at each step, and the show and hide events run and pause it, so the arc goes
 * on from the angle where it stopped.
 */
#include "orvane/widgets/loading_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include <chrono>

namespace ov {

namespace {
// One full turn.
constexpr std::chrono::milliseconds kTurn{1000};
}  // namespace

LoadingSpinner::LoadingSpinner(int side, QWidget *parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    turn_ = new QVariantAnimation(this);
    // 0 and 360 are the same position, so the endless loop shows no jump.
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(int(kTurn.count()));
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toDouble();
        update();
    });
}

bool LoadingSpinner::isTurning() const { return turn_->state() == QAbstractAnimation::Running; }

void LoadingSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // start() would begin again at 0, so a paused turn is resumed instead.
    if (turn_->state() == QAbstractAnimation::Paused) {
        turn_->resume();
    } else {
        turn_->start();
    }
}

void LoadingSpinner::hideEvent(QHideEvent *event) {
    if (turn_->state() == QAbstractAnimation::Running) turn_->pause();
    QWidget::hideEvent(event);
}

void LoadingSpinner::setColour(QColor colour) {
    colour_ = colour;
    update();
}

void LoadingSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 40 gives a pen of 4 and an inset of 6; the stroke then ends 4 pixels from the
    // widget's edge.
    const double pen = side_ / 10.0;
    const QRectF ring = QRectF(rect()).adjusted(pen * 1.5, pen * 1.5, -pen * 1.5, -pen * 1.5);
    QColor track = colour_;
    // Scaled by the colour's own alpha: 255 gives 60, 128 gives 30.
    track.setAlpha(60 * colour_.alpha() / 255);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour_, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in 1/16 degree; the arc turns clockwise.
    painter.drawArc(ring, int((90 - angle_) * 16), -100 * 16);
}

}  // namespace ov

#include "moc_loading_spinner.cpp"
