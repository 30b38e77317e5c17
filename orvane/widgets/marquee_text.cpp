#include "orvane/widgets/marquee_text.h"

#include <QPainter>

#include <chrono>
#include <cmath>

#include "orvane/widgets/fade_effect.h"

namespace ov {

MarqueeText::MarqueeText(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    timer_.setInterval(kFrame);
    timer_.setTimerType(Qt::PreciseTimer);
    // Only the text's band changes from frame to frame. Painted at once: a posted repaint would
    // wake the event loop a second time for every frame. While a fade runs in its window (its
    // page coming or going, an overlay over it) a frame would draw the fading widget again into
    // the fade's picture: the text goes on from where the clock says once the fade is over.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!FadeEffect::runsIn(window())) repaint(textRect());
    });
}

void MarqueeText::setText(const QString &text) {
    if (text == text_) return;
    text_ = text;
    elapsedBefore_ = {};
    if (clock_.isValid()) clock_.restart();
    renderText();
}

void MarqueeText::setTextStyle(QColor colour, int pixelSize, int weight) {
    colour_ = colour;
    pixelSize_ = pixelSize;
    weight_ = weight;
    renderText();
}

void MarqueeText::setBackdrop(QColor colour) {
    backdrop_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.isValid() && backdrop_.alpha() == 255);
    update();
}

void MarqueeText::renderText() {
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    font.setWeight(QFont::Weight(weight_));
    const QFontMetrics metrics(font);
    const QString shown = text_ + QString(kGapSpaces, u' ');
    period_ = text_.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
    const qreal ratio = devicePixelRatioF();
    if (period_ == 0) {
        picture_ = QPixmap();
    } else {
        picture_ = QPixmap(QSize(period_, std::max(1, metrics.height())) * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(colour_);
        painter.drawText(QRect(0, 0, period_, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    updateGeometry();
    update();
}

double MarqueeText::offset() const {
    if (period_ <= 0) return 0;
    const qint64 ms =
        elapsedBefore_.count() + (clock_.isValid() && timer_.isActive() ? clock_.elapsed() : 0);
    return std::fmod(ms * kPixelsPerSecond / 1000.0, double(period_));
}

QRect MarqueeText::textRect() const {
    const int textHeight = picture_.isNull() ? 0 : qRound(picture_.height() / picture_.devicePixelRatio());
    return QRect(0, (height() - textHeight) / 2, width(), textHeight);
}

QSize MarqueeText::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    return QSize(100, QFontMetrics(font).height());
}

void MarqueeText::paintEvent(QPaintEvent *) {
    if (!picture_.isNull() && picture_.devicePixelRatio() != devicePixelRatioF()) renderText();
    QPainter painter(this);
    if (backdrop_.isValid()) painter.fillRect(rect(), backdrop_);
    if (picture_.isNull()) return;
    const int y = textRect().y();
    // Starts at the right edge, then moves left; copies follow each other one period apart.
    double x = width() - offset();
    while (x > 0) x -= period_;
    for (; x < width(); x += period_) painter.drawPixmap(QPointF(x, y), picture_);
}

void MarqueeText::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    clock_.start();
    timer_.start();
}

void MarqueeText::hideEvent(QHideEvent *event) {
    if (timer_.isActive()) elapsedBefore_ += std::chrono::milliseconds(clock_.elapsed());
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace ov

#include "moc_marquee_text.cpp"
