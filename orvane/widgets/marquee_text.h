#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace ov {

// One line of text scrolling endlessly from right to left at a fixed speed, with a gap of
// spaces between repetitions. It moves only while shown (a hidden page, a minimised or closed
// window stop it). The text is laid out once; what is on screen and the width after it is drawn
// into a picture of at most two widget widths, and every frame copies from it until the text
// has moved past it: a long text costs no more memory than a short one.
class MarqueeText : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPixelsPerSecond = 50;
    static constexpr int kGapSpaces = 10;
    // Three whole pixels a frame at 50 px/s. The bar runs for as long as the notice is up, and
    // each frame (a repaint of the text's band and a flush to the display) is most of what the
    // resting home page costs.
    static constexpr std::chrono::milliseconds kFrame{60};

    explicit MarqueeText(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    void setTextStyle(QColor colour, int pixelSize, int weight);
    // The solid colour behind the text. With one, each frame paints only this widget instead of
    // every widget behind it as well.
    void setBackdrop(QColor colour);
    bool isRunning() const { return timer_.isActive(); }
    // How far the text has moved, in pixels, within one repetition.
    double offset() const;
    // The part of the widget a frame repaints: the text's band.
    QRect textRect() const;
    // Width of one repetition: the text and the gap.
    int period() const { return period_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void layOut();
    // The picture of the repeated text from `from` (within one repetition) on.
    void renderWindow(double from);

    QString text_;
    QColor colour_ = Qt::white;
    QColor backdrop_;  // invalid: transparent
    int pixelSize_ = 14;
    int weight_ = 400;
    QTextLayout layout_;
    int textHeight_ = 0;
    QPixmap picture_;
    double pictureFrom_ = 0;
    int period_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
    std::chrono::milliseconds elapsedBefore_{0};  // time run before the last pause
};

}  // namespace ov
