#include "orvane/widgets/network_image.h"

#include <QPainter>
#include <QPointer>

#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/image_cache.h"
#include "orvane/widgets/loading_spinner.h"

namespace ov {

namespace {
QCoro::Task<void> load(QPointer<NetworkImage> widget, QUrl url, std::function<void(QImage)> done) {
    QImage image = co_await OVImageCache::shared().image(std::move(url));
    if (widget) done(std::move(image));
}
}  // namespace

NetworkImage::NetworkImage(const QUrl &url, QWidget *parent) : QWidget(parent) {
    spinner_ = new LoadingSpinner(du(36), this);
    startDetached(load(this, url, [this](QImage image) { finish(std::move(image)); }), "network image");
}

QRect NetworkImage::imageRect() const {
    if (image_.isNull()) return {};
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void NetworkImage::paintEvent(QPaintEvent *) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), image_);
}

void NetworkImage::resizeEvent(QResizeEvent *) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void NetworkImage::finish(QImage image) {
    image_ = std::move(image);
    loading_ = false;
    spinner_->hide();
    update();
    emit loaded(!image_.isNull());
}

}  // namespace ov
