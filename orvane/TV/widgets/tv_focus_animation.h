/*
 * Turns an on/off target into a progress value by way of short-lived animations. setTarget() stops
 * the run under way, then jumps or starts a new one; both ways end in apply(), which stores the
 * value before the callback, so the callback can read value().
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "orvane/TV/tv_settings.h"

namespace ov {

// A 0..1 progress that follows a widget's focus over the TV animation time (0 jumps), repainting
// the widget and telling `onChange` at each step.
class TvFocusAnimation : public QObject {
    Q_OBJECT
public:
    explicit TvFocusAnimation(QWidget *widget, std::function<void(double)> onChange = {})
        : QObject(widget), widget_(widget), onChange_(std::move(onChange)) {}

    double value() const { return value_; }
    void setTarget(bool on) {
        const double target = on ? 1.0 : 0.0;
        if (animation_) animation_->stop();
        const std::chrono::milliseconds duration = TvSettings::shared().animation;
        // A hidden widget jumps to the end value, as nobody would see the steps.
        if (duration <= std::chrono::milliseconds::zero() || !widget_->isVisible()) {
            apply(target);
            return;
        }
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(int(duration.count()));
        animation_->setEasingCurve(QEasingCurve::InOutCubic);
        // Starting from the present value avoids a jump: focus lost at 0.4 runs from 0.4 down to
        // 0.
        animation_->setStartValue(value_);
        animation_->setEndValue(target);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
        animation_->start(QAbstractAnimation::DeleteWhenStopped);
    }

private:
    void apply(double v) {
        value_ = v;
        if (onChange_) onChange_(v);
        widget_->update();
    }

    QWidget *widget_;
    std::function<void(double)> onChange_;
    // Turns null by itself once a stopped animation has been deleted.
    QPointer<QVariantAnimation> animation_;
    double value_ = 0;
};

}  // namespace ov
