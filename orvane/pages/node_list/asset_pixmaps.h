#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ov {

// The list's icons, each rendered once per size, tint and pixel ratio: painting a row must not
// parse an SVG file again. Dropped when the theme changes.
class AssetPixmaps {
public:
    // The asset at `path` ("assets/..."), fitted into `box`; a null pixmap when there is none.
    const QPixmap &get(const QString &path, const QSizeF &box, qreal ratio, std::optional<QColor> tint = std::nullopt);
    void clear() { cache_.clear(); }

private:
    QHash<QString, QPixmap> cache_;
};

}  // namespace ov
