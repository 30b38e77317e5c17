#include "orvane/widgets/network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/image_cache.h"
#include "orvane/widgets/loading_spinner.h"
#include "orvane/widgets/ov_assets.h"

namespace ov {

namespace {
QCoro::Task<void> load(QPointer<NetworkImage> widget, QUrl url, std::function<void(QImage)> done) {
    QImage image = co_await OVImageCache::shared().image(std::move(url));
    if (widget) done(std::move(image));
}
}  // namespace

NetworkImage::NetworkImage(const QUrl &url, QWidget *parent) : NetworkImage(url, Options{}, parent) {}

NetworkImage::NetworkImage(const QUrl &url, Options options, QWidget *parent)
    : QWidget(parent), url_(url), options_(std::move(options)) {
    spinner_ = new LoadingSpinner(options_.spinnerSide > 0 ? options_.spinnerSide : du(36), this);
    spinner_->setColour(options_.spinnerColour);
    startDetached(load(this, url, [this](QImage image) { finish(std::move(image)); }), "network image");
}

QRect NetworkImage::imageRect() const {
    if (image_.isNull()) return {};
    const Qt::AspectRatioMode mode = options_.fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    const QSize fitted = image_.size().scaled(size(), mode);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void NetworkImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    if (options_.cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), options_.cornerRadius, options_.cornerRadius);
        painter.setClipPath(clip);
    }
    if (!image_.isNull()) {
        painter.drawImage(imageRect(), image_);
    } else if (!loading_ && !options_.errorAsset.isEmpty()) {
        const qreal side = std::min(width(), height()) * 0.6;
        const QImage error = OVAssets::render(options_.errorAsset, QSizeF(side, side), devicePixelRatioF());
        painter.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), error);
    }
}

void NetworkImage::resizeEvent(QResizeEvent *) {
    if (spinner_) spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void NetworkImage::finish(QImage image) {
    image_ = std::move(image);
    loading_ = false;
    // The spinner is done with for good.
    delete spinner_;
    spinner_ = nullptr;
    update();
    emit loaded(!image_.isNull());
}

}  // namespace ov

#include "moc_network_image.cpp"
