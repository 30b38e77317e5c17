/*
 * Draws one asset image centred in a fixed-size box; the setters swap the image or tint and
 * schedule a repaint, and each paint asks for the image at the widget's current pixel ratio.
 */
#include "orvane/widgets/image_button.h"

#include <QPainter>

#include "orvane/widgets/ov_assets.h"

namespace ov {

ImageButton::ImageButton(const QString &assetPath, const QSizeF &imageSize, const QSize &boxSize,
                         std::optional<QColor> tint, QWidget *parent)
    : QAbstractButton(parent), assetPath_(assetPath), imageSize_(imageSize), boxSize_(boxSize), tint_(std::move(tint)) {
    setFixedSize(boxSize);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setAssetPath(const QString &assetPath) {
    if (assetPath == assetPath_) return;
    assetPath_ = assetPath;
    update();
}

void ImageButton::setTint(std::optional<QColor> tint) {
    tint_ = std::move(tint);
    update();
}

void ImageButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A 22-wide image in a 40-wide box starts at x = 9; one wider than the box starts left of it
    // and is cut evenly.
    const QPointF origin((width() - imageSize_.width()) / 2, (height() - imageSize_.height()) / 2);
    painter.drawImage(origin, OVAssets::render(assetPath_, imageSize_, devicePixelRatioF(), tint_));
}

}  // namespace ov

#include "moc_image_button.cpp"
