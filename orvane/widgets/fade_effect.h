#pragma once

#include <QFuture>
#include <QGraphicsEffect>
#include <QImage>
#include <QSet>
#include <QTransform>

namespace ov {

// Draws its widget at an opacity. A fade changes only the opacity from frame to frame, so the
// widget and its children are drawn once into a kept picture, and each frame blends that picture;
// the widget is drawn again when it or a child asks to be repainted between two opacity changes
// (one that asks along with a change shows on its next repaint, at the latest when the fade ends).
// Qt's opacity effect draws the widget and all its children again into a new picture every frame.
class FadeEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    // Made for `widget` (its parent): the widget it draws, and runsIn() knows its window by it.
    explicit FadeEffect(QWidget *widget);
    ~FadeEffect() override;

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    // True while a fade runs in `window` (an effect there is between transparent and opaque). Anything else repainted there while it runs makes the fading
    // widget draw itself again when the two overlap. UI thread only.
    static bool runsIn(const QWidget *window);

    // Makes the memory for a fade's picture of `size` at `ratio` ready before a fade needs it
    // (while the first page waits, say); it is kept until one does. A fade that ends leaves its
    // own for the next, for two seconds.
    static QFuture<void> preparePicture(QSize size, qreal ratio);

    // The widget as last drawn for the fade; null when fully shown or gone.
    const QImage &picture() const { return picture_; }
    static const QImage &spareForNextFade();

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    // Draws the widget and its children into picture_ as `painter` maps them; false when there is
    // nothing to draw.
    bool drawWidgetIntoPicture(QPainter *painter);
    // The picture is no longer needed: its memory is kept as the spare when there is none.
    void letPictureGo();

    double opacity_ = 1.0;
    QImage picture_;
    bool pictureCurrent_ = false;
    QPoint offset_;
    QTransform pictureTransform_;
    // The only repaint asked for since the last frame is the one the new opacity asked for.
    bool onlyOpacityChanged_ = false;
};

}  // namespace ov
