/*
 * Starts a single image load in the constructor and paints from its result. The coroutine waits
 * for the shared cache and hands the image to finish(), which stores it, removes the spinner and
 * emits loaded(). After that paintEvent() copies from picture(), a drawing already scaled and
 * clipped to the widget, or draws the error asset if the image came back null.
 */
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
// `done` captures the bare widget, so the QPointer is tested after the wait: a widget deleted
// meanwhile reads as null and the callback is skipped.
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
    // Started last, because finish() deletes the spinner made above.
    startDetached(load(this, url, [this](QImage image) { finish(std::move(image)); }), "network image");
}

QRect NetworkImage::imageRect() const {
    if (image_.isNull()) return {};
    // A 200x100 image in a 100x100 widget: Cover keeps 200x100 and starts at x = -50, Contain
    // gives 100x50 starting at y = 25.
    const Qt::AspectRatioMode mode = options_.fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    const QSize fitted = image_.size().scaled(size(), mode);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void NetworkImage::clipCorners(QPainter &painter) const {
    if (options_.cornerRadius <= 0) return;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), options_.cornerRadius, options_.cornerRadius);
    painter.setClipPath(clip);
}

const QImage &NetworkImage::picture() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The ratio is compared as well as the size, so a move to a screen of another density redraws
    // without any resize.
    if (picture_.size() == pixels && picture_.devicePixelRatio() == ratio) return picture_;
    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so imageRect() and the clip can stay in logical coordinates.
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    QPainter painter(&picture_);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    clipCorners(painter);
    painter.drawImage(imageRect(), image_);
    return picture_;
}

void NetworkImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!image_.isNull() && !size().isEmpty()) {
        painter.drawImage(QPointF(0, 0), picture());
    } else if (!loading_ && !options_.errorAsset.isEmpty()) {
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        clipCorners(painter);
        // In a 200x100 widget the error picture is 60 square, at (70, 20).
        const qreal side = std::min(width(), height()) * 0.6;
        const QImage error = OVAssets::render(options_.errorAsset, QSizeF(side, side), devicePixelRatioF());
        painter.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), error);
    }
}

void NetworkImage::resizeEvent(QResizeEvent *) {
    picture_ = QImage();
    if (spinner_) spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void NetworkImage::finish(QImage image) {
    image_ = std::move(image);
    picture_ = QImage();
    loading_ = false;
    // The spinner is done with for good.
    delete spinner_;
    // resizeEvent() tests this pointer, so it must not outlive the spinner.
    spinner_ = nullptr;
    update();
    emit loaded(!image_.isNull());
}

}  // namespace ov

#include "moc_network_image.cpp"
