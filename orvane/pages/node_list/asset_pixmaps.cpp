/*
 * Renders an asset once per path, box, ratio and tint, and serves repeats from a hash.
 */
#include "orvane/pages/node_list/asset_pixmaps.h"

#include "orvane/widgets/ov_assets.h"

namespace ov {

// The reference points into the hash, so a later insertion or clear() can invalidate it; use or
// copy it at once.
const QPixmap &AssetPixmaps::get(const QString &path, const QSizeF &box, qreal ratio, std::optional<QColor> tint) {
    const QString key = path + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x') +
                        QString::number(box.height()) + QLatin1Char('@') + QString::number(ratio) + QLatin1Char('|') +
                        (tint ? tint->name(QColor::HexArgb) : QString());
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        QPixmap pixmap;
        // A missing asset is cached too, as a null pixmap.
        if (!OVAssets::resourcePath(path).isEmpty()) {
            pixmap = QPixmap::fromImage(OVAssets::render(path, box, ratio, tint));
            pixmap.setDevicePixelRatio(ratio);
        }
        it = cache_.insert(key, pixmap);
    }
    return *it;
}

}  // namespace ov
