#include "orvane/widgets/fade_effect.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>

#include "engine/clock.h"
#include "engine/threads.h"

namespace ov {

namespace {

QSet<const FadeEffect *> &running() {
    static QSet<const FadeEffect *> effects;
    return effects;
}

// One picture's memory kept from a fade that ended for the next to begin: new memory of a
// window's size costs a page fault for every 4 KiB of it, more than drawing into it.
QImage &sparePicture() {
    static QImage spare;
    return spare;
}

// Fades come in bursts (a page in, an overlay over it, a few taps): the memory one leaves is kept
// this long for the next, then handed back.
constexpr std::chrono::milliseconds kSpareKept{2000};

ClockTimer &spareExpiry() {
    static ClockTimer timer;
    return timer;
}

bool fits(const QImage &picture, QSize pixels, qreal ratio) {
    return !picture.isNull() && picture.size() == pixels && picture.devicePixelRatio() == ratio;
}

}  // namespace

FadeEffect::FadeEffect(QWidget *widget) : QGraphicsEffect(widget) {}

FadeEffect::~FadeEffect() {
    running().remove(this);
    letPictureGo();
}

QFuture<void> FadeEffect::preparePicture(QSize size, qreal ratio) {
    const QSize pixels = size * ratio;
    if (pixels.isEmpty() || fits(sparePicture(), pixels, ratio)) return QtFuture::makeReadyFuture();
    // Its pages are faulted in on a worker, not on the UI thread.
    return engine::async([pixels, ratio] {
               QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
               picture.setDevicePixelRatio(ratio);
               picture.fill(Qt::transparent);
               return picture;
           })
        .then(QCoreApplication::instance(), [pixels, ratio](QImage picture) {
            // Kept until a fade takes it.
            if (fits(sparePicture(), pixels, ratio)) return;
            sparePicture() = std::move(picture);
            spareExpiry().stop();
        });
}

const QImage &FadeEffect::spareForNextFade() { return sparePicture(); }

void FadeEffect::letPictureGo() {
    pictureCurrent_ = false;
    if (picture_.isNull()) return;
    if (sparePicture().isNull()) {
        sparePicture() = std::move(picture_);
        spareExpiry().start(kSpareKept, [] { sparePicture() = QImage(); });
    }
    picture_ = QImage();
}

bool FadeEffect::runsIn(const QWidget *window) {
    for (const FadeEffect *effect : std::as_const(running())) {
        if (static_cast<const QWidget *>(effect->parent())->window() == window) return true;
    }
    return false;
}

void FadeEffect::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, opacity_)) return;
    opacity_ = opacity;
    if (opacity_ > 0.0 && opacity_ < 1.0) running().insert(this);
    else running().remove(this);
    onlyOpacityChanged_ = true;
    update();
}

void FadeEffect::draw(QPainter *painter) {
    const bool keep = onlyOpacityChanged_;
    onlyOpacityChanged_ = false;
    if (opacity_ <= 0.0) return;
    if (opacity_ >= 1.0) {
        letPictureGo();
        drawSource(painter);
        return;
    }
    // The picture is in device coordinates: it holds while the painter maps the widget the same.
    const QTransform transform = painter->worldTransform();
    if (!keep || !pictureCurrent_ || transform != pictureTransform_) {
        pictureCurrent_ = drawWidgetIntoPicture(painter);
        pictureTransform_ = transform;
    }
    if (!pictureCurrent_) return;
    painter->save();
    painter->setOpacity(opacity_);
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset_, picture_);
    painter->restore();
}

bool FadeEffect::drawWidgetIntoPicture(QPainter *painter) {
    auto *widget = static_cast<QWidget *>(parent());
    if (!painter->device()) return false;
    // What Qt's source picture does, into memory kept between frames and fades.
    const QRect area = painter->worldTransform().mapRect(QRectF(widget->rect())).toAlignedRect();
    if (area.isEmpty()) return false;
    const qreal ratio = painter->device()->devicePixelRatio();
    const QSize pixels = area.size() * ratio;
    if (!fits(picture_, pixels, ratio)) {
        if (fits(sparePicture(), pixels, ratio)) {
            picture_ = std::move(sparePicture());
            sparePicture() = QImage();
        } else {
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            picture_.setDevicePixelRatio(ratio);
        }
    }
    if (picture_.isNull()) return false;
    picture_.fill(Qt::transparent);
    offset_ = area.topLeft();
    widget->render(&picture_, painter->worldTransform().map(QPoint()) - offset_, QRegion(), QWidget::DrawChildren);
    return true;
}

void FadeEffect::sourceChanged(ChangeFlags) {
    // Its memory stays for the next drawing.
    pictureCurrent_ = false;
    onlyOpacityChanged_ = false;
}

}  // namespace ov

#include "moc_fade_effect.cpp"
