#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ov {

// The application's images, compiled in as resources under their asset paths
// ("assets/svg/...", "assets/imgs/..."). Our images are vector files: a raster path
// ("x.png") is served by the vector file of the same name ("x.svg") when there is no raster
// file.
class OVAssets {
public:
    // The resource that serves `assetPath`; empty when there is none.
    static QString resourcePath(const QString &assetPath);
    // The image's own size in logical pixels; empty when there is no such image.
    static QSizeF naturalSize(const QString &assetPath);
    // The image drawn to fit inside `box` (keeping its proportions, centred) at `devicePixelRatio`,
    // tinted with `tint` when given; a transparent image when there is no such asset.
    static QImage render(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                         std::optional<QColor> tint = std::nullopt);
    // Draws that image on a worker for a render() to come, which then finds it kept.
    static QFuture<void> prepare(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                                 std::optional<QColor> tint = std::nullopt);
    // Whether that image is kept from an earlier render() or prepare().
    static bool isKept(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                       std::optional<QColor> tint = std::nullopt);
};

}  // namespace ov
