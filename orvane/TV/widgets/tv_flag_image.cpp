/*
 * Shows a round flag from one of two sources: a web picture fetched by a coroutine, or a
 * compiled-in asset rendered at paint time. setFlag() picks the source, clears what the last one
 * left and raises the generation. loadWeb() stores its picture only if that generation still
 * stands, and paintEvent() draws whichever source is there or falls back to the country code.
 */
#include "orvane/TV/widgets/tv_flag_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include "orvane/TV/widgets/tv_style.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/image_cache.h"

namespace ov {

TvFlagImage::TvFlagImage(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

bool TvFlagImage::isWebAddress(const QString &text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString TvFlagImage::assetPath(const QString &path) {
    if (path.isEmpty() || path.contains(QLatin1String(".."))) return {};
    // Leading slashes and colons go, so ":/flags/x.png" and "/flags/x.png" both become
    // "flags/x.png".
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char(':'))) relative.remove(0, 1);
    return OVAssets::resourcePath(relative).isEmpty() ? QString() : relative;
}

void TvFlagImage::setFlag(const QString &countryImg, const QString &countryCode) {
    code_ = countryCode.toUpper();
    // A picture already there is kept and only the code may change. With the same address but no
    // picture, because the load failed or is still running, the code goes on and asks again.
    if (countryImg == countryImg_ && (hasImage() || countryImg.isEmpty())) {
        update();
        return;
    }
    countryImg_ = countryImg;
    image_ = {};
    // paintEvent() renders again only when the size differs, so a new asset at the same size would
    // otherwise show the old flag.
    rendered_ = {};
    asset_.clear();
    // Raised for assets too, so a web load still in flight cannot deliver over them.
    ++generation_;
    if (isWebAddress(countryImg)) {
        startDetached(loadWeb(countryImg), "flag image");
    } else {
        asset_ = assetPath(countryImg);
    }
    update();
}

QCoro::Task<void> TvFlagImage::loadWeb(QString url) {
    // The widget may be destroyed during the await; `self` is then null and must be tested before
    // generation_, which is its member.
    QPointer<TvFlagImage> self(this);
    const quint64 generation = generation_;
    const QImage image = co_await OVImageCache::shared().image(QUrl(url));
    if (!self || generation != generation_) co_return;
    image_ = image;
    update();
}

void TvFlagImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = qMin(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath clip;
    clip.addEllipse(circle);
    const qreal ratio = devicePixelRatioF();
    // Compared in device pixels: a circle of 100 at ratio 1.5 needs 150 by 150, so a change of
    // screen scale also renders again.
    if (!asset_.isEmpty() && rendered_.size() != (circle.size() * ratio).toSize()) {
        rendered_ = OVAssets::render(asset_, circle.size(), ratio);
    }
    const QImage &image = asset_.isEmpty() ? image_ : rendered_;
    if (!image.isNull()) {
        painter.setClipPath(clip);
        // Cover the circle, proportions kept.
        const QSizeF scaled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 300 by 200 picture over a circle of 100 becomes 150 by 100 and starts 25 to the left
        // of it; the clip cuts both sides.
        const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, image);
        painter.setClipping(false);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, which keeps the rim's outer edge on the circle.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        return;
    }
    QLinearGradient fill(circle.topLeft(), circle.bottomRight());
    fill.setColorAt(0, QColor(0x3A, 0x3D, 0x55));
    fill.setColorAt(1, QColor(0x22, 0x24, 0x36));
    painter.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
    painter.setBrush(fill);
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.setPen(QColor(255, 255, 255, 220));
    painter.setFont(TvStyle::font(qMax(10, side / 3), QFont::DemiBold));
    painter.drawText(circle, Qt::AlignCenter, code_);
}

}  // namespace ov

#include "moc_tv_flag_image.cpp"
