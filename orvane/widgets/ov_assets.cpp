#include "orvane/widgets/ov_assets.h"

#include <QCache>
#include <QHash>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

#include "engine/threads.h"

namespace ov {

namespace {
bool isVector(const QString &resource) { return resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }

// Pages are built again on every tab tap and language switch, and a full-page picture takes tens
// of milliseconds to draw from its vector file: the latest drawings are kept, a few megabytes.
constexpr qsizetype kRenderCacheBytes = 8 * 1024 * 1024;

struct RenderCache {
    std::mutex mutex;
    QCache<QString, QImage> images{kRenderCacheBytes};
    // Drawings under way on a worker: a render() of the same picture waits for it rather than
    // drawing it a second time (or runs it, when no worker has taken it yet).
    QHash<QString, QFuture<void>> drawing;
};

RenderCache &renderCache() {
    static RenderCache cache;
    return cache;
}

// Images are compiled in, so a size once read holds for the process. Pages ask for it as they
// are built, on the UI thread: reading it means parsing the whole vector file.
struct NaturalSizes {
    std::mutex mutex;
    QHash<QString, QSizeF> byResource;
};

NaturalSizes &naturalSizes() {
    static NaturalSizes sizes;
    return sizes;
}

QSizeF noteNaturalSize(const QString &resource, const QSizeF &size) {
    NaturalSizes &sizes = naturalSizes();
    std::lock_guard lock(sizes.mutex);
    sizes.byResource.insert(resource, size);
    return size;
}

std::optional<QSizeF> knownNaturalSize(const QString &resource) {
    NaturalSizes &sizes = naturalSizes();
    std::lock_guard lock(sizes.mutex);
    const auto known = sizes.byResource.constFind(resource);
    if (known == sizes.byResource.cend()) return std::nullopt;
    return *known;
}

QSizeF vectorSize(const QSvgRenderer &renderer) { return renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF(); }

QRectF fittedIn(const QSizeF &box, const QSizeF &natural) {
    const QSizeF fitted = natural.isEmpty() ? box : natural.scaled(box, Qt::KeepAspectRatio);
    return {QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted};
}

QString renderKey(const QString &assetPath, const QSizeF &box, qreal ratio, const std::optional<QColor> &tint) {
    return assetPath + u'|' + QString::number(box.width()) + u'x' + QString::number(box.height()) + u'@' +
           QString::number(ratio) + u'|' + (tint ? QString::number(quint64(tint->rgba64()), 16) : QString());
}

QImage drawn(const QString &assetPath, const QSizeF &box, const QSize &pixels, qreal devicePixelRatio,
             const std::optional<QColor> &tint) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    const QString resource = OVAssets::resourcePath(assetPath);
    if (resource.isEmpty()) return image;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The file is read once for its size and its drawing.
    if (isVector(resource)) {
        QSvgRenderer renderer(resource);
        renderer.render(&painter, fittedIn(box, noteNaturalSize(resource, vectorSize(renderer))));
    } else {
        const QImage raster(resource);
        painter.drawImage(fittedIn(box, noteNaturalSize(resource, QSizeF(raster.size()))), raster);
    }
    if (tint) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), box), *tint);
    }
    return image;
}

}  // namespace

QString OVAssets::resourcePath(const QString &assetPath) {
    if (assetPath.isEmpty()) return {};
    const QString direct = QStringLiteral(":/") + assetPath;
    if (QFile::exists(direct)) return direct;
    const qsizetype dot = direct.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && !isVector(direct)) {
        const QString vector = direct.left(dot) + QStringLiteral(".svg");
        if (QFile::exists(vector)) return vector;
    }
    return {};
}

QSizeF OVAssets::naturalSize(const QString &assetPath) {
    const QString resource = resourcePath(assetPath);
    if (resource.isEmpty()) return {};
    if (const std::optional<QSizeF> known = knownNaturalSize(resource)) return *known;
    if (isVector(resource)) return noteNaturalSize(resource, vectorSize(QSvgRenderer(resource)));
    return noteNaturalSize(resource, QSizeF(QImageReader(resource).size()));
}

QImage OVAssets::render(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                        std::optional<QColor> tint) {
    const QSize pixels = (box * devicePixelRatio).toSize();
    if (pixels.isEmpty()) return {};
    const QString key = renderKey(assetPath, box, devicePixelRatio, tint);
    RenderCache &cache = renderCache();
    QFuture<void> underWay;
    {
        std::lock_guard lock(cache.mutex);
        if (const QImage *kept = cache.images.object(key)) return *kept;
        underWay = cache.drawing.value(key);
    }
    if (underWay.isValid()) {
        underWay.waitForFinished();
        std::lock_guard lock(cache.mutex);
        if (const QImage *kept = cache.images.object(key)) return *kept;
    }
    QImage image = drawn(assetPath, box, pixels, devicePixelRatio, tint);
    std::lock_guard lock(cache.mutex);
    cache.images.insert(key, new QImage(image), image.sizeInBytes());
    return image;
}

QFuture<void> OVAssets::prepare(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                                std::optional<QColor> tint) {
    const QSize pixels = (box * devicePixelRatio).toSize();
    if (pixels.isEmpty()) return QtFuture::makeReadyFuture();
    const QString key = renderKey(assetPath, box, devicePixelRatio, tint);
    RenderCache &cache = renderCache();
    // Held while the job is started and noted: the job's own end, which takes it too, comes after.
    std::lock_guard lock(cache.mutex);
    if (cache.images.contains(key)) return QtFuture::makeReadyFuture();
    if (const auto underWay = cache.drawing.constFind(key); underWay != cache.drawing.cend()) return *underWay;
    QFuture<void> job = engine::async([assetPath, box, pixels, devicePixelRatio, tint, key] {
        QImage image = drawn(assetPath, box, pixels, devicePixelRatio, tint);
        RenderCache &cache = renderCache();
        std::lock_guard lock(cache.mutex);
        cache.images.insert(key, new QImage(image), image.sizeInBytes());
        cache.drawing.remove(key);
    });
    cache.drawing.insert(key, job);
    return job;
}

bool OVAssets::isKept(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio, std::optional<QColor> tint) {
    RenderCache &cache = renderCache();
    std::lock_guard lock(cache.mutex);
    return cache.images.contains(renderKey(assetPath, box, devicePixelRatio, tint));
}

}  // namespace ov
