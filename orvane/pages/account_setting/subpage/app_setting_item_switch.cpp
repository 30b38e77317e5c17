/*
 * Paints a pill switch from two values: value_ picks the track's colour at once, while position_
 * places the knob and is moved by the animation. A tap only calls the stored action; nothing here
 * changes value_ until the owner answers with setValue().
 */
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "orvane/configs/ov_theme_manager.h"

namespace ov {

// The knob starts at the end that matches the value, so a new switch appears settled instead of
// sliding in.
AppSettingItemSwitch::AppSettingItemSwitch(bool value, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), value_(value), position_(value ? 1 : 0), onTap_(std::move(onTap)) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(int(kSlide.count()));
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &position) {
        position_ = position.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
}

void AppSettingItemSwitch::setValue(bool value) {
    // Owners may repeat the same value on each refresh; returning here keeps a slide under way
    // from starting again.
    if (value == value_) return;
    value_ = value;
    slide_->stop();
    // Starts from where the knob is now, so a change in mid-slide turns it round without a jump.
    slide_->setStartValue(position_);
    slide_->setEndValue(value ? 1.0 : 0.0);
    slide_->start();
}

void AppSettingItemSwitch::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);
    if (value_) {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor::fromRgba(0xFFFFBA1A));
        gradient.setColorAt(1, QColor::fromRgba(0xFFFFE81A));
        painter.fillPath(track, gradient);
    } else {
        painter.fillPath(track, tokens.color_button_9());
    }
    // The margin is (32 - 24) / 2 = 4. At position 0 the knob starts at x = 4; at 1 it starts at 4
    // + (60 - 24 - 8) = 32 and ends at 56, leaving the same 4 on the right.
    const double margin = (kHeight - kKnob) / 2.0;
    const double x = margin + position_ * (kWidth - kKnob - 2 * margin);
    painter.setPen(Qt::NoPen);
    // A faint disc one pixel lower, painted before the white knob so that only its lower rim shows
    // as a shadow.
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(x, margin + 1, kKnob, kKnob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, margin, kKnob, kKnob));
}

}  // namespace ov

#include "moc_app_setting_item_switch.cpp"
