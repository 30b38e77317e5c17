#include "orvane/widgets/fade_effect.h"

#include <QPainter>

#include <algorithm>

namespace ov {

FadeEffect::FadeEffect(QObject *parent) : QGraphicsEffect(parent) {}

void FadeEffect::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, opacity_)) return;
    opacity_ = opacity;
    onlyOpacityChanged_ = true;
    update();
}

void FadeEffect::draw(QPainter *painter) {
    const bool keep = onlyOpacityChanged_;
    onlyOpacityChanged_ = false;
    if (opacity_ <= 0.0) return;
    if (opacity_ >= 1.0) {
        picture_ = QPixmap();
        drawSource(painter);
        return;
    }
    // The picture is in device coordinates: it holds while the painter maps the widget the same.
    const QTransform transform = painter->worldTransform();
    if (!keep || picture_.isNull() || transform != pictureTransform_) {
        picture_ = sourcePixmap(Qt::DeviceCoordinates, &offset_, QGraphicsEffect::NoPad);
        pictureTransform_ = transform;
    }
    if (picture_.isNull()) return;
    painter->save();
    painter->setOpacity(opacity_);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset_, picture_);
    painter->restore();
}

void FadeEffect::sourceChanged(ChangeFlags) {
    picture_ = QPixmap();
    onlyOpacityChanged_ = false;
}

}  // namespace ov

#include "moc_fade_effect.cpp"
