#include "orvane/widgets/ov_assets.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace ov {

namespace {
bool isVector(const QString &resource) { return resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }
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
    if (isVector(resource)) {
        QSvgRenderer renderer(resource);
        return renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF();
    }
    return QSizeF(QImageReader(resource).size());
}

QImage OVAssets::render(const QString &assetPath, const QSizeF &box, qreal devicePixelRatio,
                        std::optional<QColor> tint) {
    const QSize pixels = (box * devicePixelRatio).toSize();
    if (pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    const QString resource = resourcePath(assetPath);
    if (resource.isEmpty()) return image;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF natural = naturalSize(assetPath);
    const QSizeF fitted = natural.isEmpty() ? box : natural.scaled(box, Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
    if (isVector(resource)) {
        QSvgRenderer(resource).render(&painter, target);
    } else {
        painter.drawImage(target, QImage(resource));
    }
    if (tint) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), box), *tint);
    }
    return image;
}

}  // namespace ov
