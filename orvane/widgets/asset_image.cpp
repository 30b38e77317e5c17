/*
 * Paints an asset from a cached picture, drawn_: the setters clear it or leave it to be found
 * outdated, and paintEvent renders it again only then.
 */
#include "orvane/widgets/asset_image.h"

#include <QPainter>

#include "orvane/widgets/ov_assets.h"

namespace ov {

AssetImage::AssetImage(const QString &assetPath, const QSizeF &size, std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent), assetPath_(assetPath), size_(size), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AssetImage::setAssetPath(const QString &assetPath) {
    if (assetPath == assetPath_) return;
    assetPath_ = assetPath;
    drawn_ = QImage();
    update();
}

void AssetImage::setTint(std::optional<QColor> tint) {
    tint_ = std::move(tint);
    drawn_ = QImage();
    update();
}

// drawn_ may stay: paintEvent compares it with the widget's real size, which the layout decides
// after updateGeometry().
void AssetImage::setImageSize(const QSizeF &size) {
    size_ = size;
    updateGeometry();
    update();
}

QSize AssetImage::sizeHint() const { return size_.toSize(); }

void AssetImage::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    // Sizes are compared in device pixels: a 40 by 40 widget at ratio 1.5 needs a 60 by 60
    // picture.
    if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio || drawn_.size() != (QSizeF(size()) * ratio).toSize())
        drawn_ = OVAssets::render(assetPath_, size(), ratio, tint_);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), drawn_);
}

}  // namespace ov

#include "moc_asset_image.cpp"
