/*
 * Hands out a downloaded picture at once when it is held, else an empty pixmap while one fetch per
 * address runs; loaded() then signals that asking again will succeed.
 */
#include "orvane/pages/node_list/network_pixmaps.h"

#include <QPointer>
#include <QUrl>

#include "orvane/utils/detached.h"
#include "orvane/widgets/image_cache.h"

namespace ov {

QPixmap NetworkPixmaps::get(const QString &url) {
    if (const auto it = pixmaps_.constFind(url); it != pixmaps_.cend()) return *it;
    // An address that failed is not tried again by this object.
    if (!failed_.contains(url) && !pending_.contains(url)) {
        pending_.insert(url);
        startDetached(fetch(url), "row picture");
    }
    return {};
}

// The address is taken by value because the coroutine needs its own copy across the await.
QCoro::Task<void> NetworkPixmaps::fetch(QString url) {
    QPointer<NetworkPixmaps> self(this);
    const QImage image = co_await OVImageCache::shared().image(QUrl(url));
    if (!self) co_return;
    pending_.remove(url);
    if (image.isNull()) {
        failed_.insert(url);
        co_return;
    }
    pixmaps_.insert(url, QPixmap::fromImage(image));
    emit loaded();
}

}  // namespace ov

#include "moc_network_pixmaps.cpp"
