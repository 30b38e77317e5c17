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
    layOut();
}

void MarqueeText::setTextStyle(QColor colour, int pixelSize, int weight) {
    colour_ = colour;
    pixelSize_ = pixelSize;
    weight_ = weight;
    layOut();
}

void MarqueeText::setBackdrop(QColor colour) {
    backdrop_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.isValid() && backdrop_.alpha() == 255);
    update();
}

void MarqueeText::layOut() {
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    font.setWeight(QFont::Weight(weight_));
    const QFontMetrics metrics(font);
    const QString shown = text_ + QString(kGapSpaces, u' ');
    period_ = text_.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
    textHeight_ = text_.isEmpty() ? 0 : std::max(1, metrics.height());
    layout_.clearLayout();
    layout_.setText(text_.isEmpty() ? QString() : shown);
    layout_.setFont(font);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    if (line.isValid()) line.setLineWidth(period_ + 1);
    layout_.endLayout();
    picture_ = QPixmap();
    updateGeometry();
    update();
}

void MarqueeText::renderWindow(double from) {
    const qreal ratio = devicePixelRatioF();
    // Two widths, or the width and one whole repetition when that is less: a short text is
    // drawn once and never again.
    const int span = width() + std::min(width(), period_);
    picture_ = QPixmap(QSize(span, textHeight_) * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    pictureFrom_ = from;
    const QTextLine line = layout_.lineAt(0);
    if (!line.isValid()) return;
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour_);
    painter.setClipRect(QRect(0, 0, span, textHeight_));
    const double lineTop = (textHeight_ - line.height()) / 2;
    for (double x = std::floor(from / period_) * period_; x < from + span; x += period_) {
        line.draw(&painter, QPointF(x - from, lineTop));
    }
}

double MarqueeText::offset() const {
    if (period_ <= 0) return 0;
    const qint64 ms =
        elapsedBefore_.count() + (clock_.isValid() && timer_.isActive() ? clock_.elapsed() : 0);
    return std::fmod(ms * kPixelsPerSecond / 1000.0, double(period_));
}

QRect MarqueeText::textRect() const { return QRect(0, (height() - textHeight_) / 2, width(), textHeight_); }

QSize MarqueeText::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    return QSize(100, QFontMetrics(font).height());
}

void MarqueeText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (backdrop_.isValid()) painter.fillRect(rect(), backdrop_);
    if (period_ <= 0 || width() <= 0) return;
    // The text starts at the right edge, then moves left; copies follow each other one period
    // apart. `from` is where in the repeated text the widget's left edge is.
    double from = std::fmod(offset() - width(), double(period_));
    if (from < 0) from += period_;
    const qreal pictureWidth = picture_.isNull() ? 0 : picture_.width() / picture_.devicePixelRatio();
    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF() ||
        qRound(pictureWidth) != width() + std::min(width(), period_) || from < pictureFrom_ ||
        from + width() > pictureFrom_ + pictureWidth) {
        renderWindow(from);
    }
    painter.drawPixmap(QPointF(pictureFrom_ - from, textRect().y()), picture_);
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
