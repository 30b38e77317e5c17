#include "orvane/widgets/fade_effect.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ov {

namespace {

QSet<const FadeEffect *> &running() {
    static QSet<const FadeEffect *> effects;
    return effects;
}

}  // namespace

FadeEffect::FadeEffect(QObject *parent) : QGraphicsEffect(parent) {}

FadeEffect::~FadeEffect() { running().remove(this); }

bool FadeEffect::runsIn(const QWidget *window) {
    for (const FadeEffect *effect : std::as_const(running())) {
        const auto *widget = qobject_cast<const QWidget *>(effect->parent());
        if (!widget || widget->window() == window) return true;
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
