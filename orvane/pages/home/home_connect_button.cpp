/*
 * Draws a sliding switch and turns clicks and drags into requests to its owner. position_ runs
 * from 0 (off, thumb at the left) to 1 (on, thumb at the right) and is moved either by the
 * animation or by the mouse, never both, since a press stops the animation. on_ holds the state
 * the owner last set; the button itself never changes it. A release passes the wanted state to
 * action_, and the thumb then slides to whatever on_ says, so a refused request sends it back.
 */
#include "orvane/pages/home/home_connect_button.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_assets.h"

namespace ov {

namespace {

// Design units, scaled by du() when used. At one pixel per unit the thumb is 62 high and can
// travel 236 - 14 - 124 = 98.
constexpr double kTrackWidth = 236;
constexpr double kTrackHeight = 76;
constexpr double kThumbWidth = 124;
constexpr double kInset = 7;
constexpr double kDragThreshold = 4;

const QString kArrow = QStringLiteral("assets/svg/home/home_switch_arrow.svg");

QString arrowAsset(const char *name) { return QStringLiteral("assets/lottiefiles/images/") + QLatin1String(name); }

}  // namespace

HomeConnectButton::HomeConnectButton(std::function<void(bool)> action, QWidget *parent)
    : QWidget(parent), action_(std::move(action)), slide_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("homeConnectButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    slide_->setDuration(int(kSlide.count()));
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        position_ = value.toDouble();
        update();
    });
}

QSize HomeConnectButton::sizeHint() const { return QSize(du(kTrackWidth), du(kTrackHeight)); }

void HomeConnectButton::setOn(bool on) {
    // While the button is held the thumb belongs to the mouse, so only the state is noted; the
    // release slides the thumb to it.
    if (pressed_) {
        on_ = on;
        return;
    }
    // A stopped animation has state 0. The position is compared as well, because the thumb can
    // rest away from its end while on_ is already right.
    if (on == on_ && !slide_->state() && position_ == (on ? 1.0 : 0.0)) return;
    on_ = on;
    slideTo(on ? 1.0 : 0.0);
}

void HomeConnectButton::setConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    update();
}

void HomeConnectButton::setLongLanguage(bool longLanguage) {
    if (longLanguage == longLanguage_) return;
    longLanguage_ = longLanguage;
    update();
}

void HomeConnectButton::slideTo(double position) {
    slide_->stop();
    // A hidden button jumps straight to the end, so it shows its true state as soon as it appears.
    if (!isVisible()) {
        position_ = position;
        update();
        return;
    }
    slide_->setStartValue(position_);
    slide_->setEndValue(position);
    slide_->start();
}

double HomeConnectButton::travel() const { return width() - 2 * du(kInset) - du(kThumbWidth); }

QRect HomeConnectButton::thumbRect() const {
    const int inset = du(kInset);
    // At scale 1 and position 0.5 the left edge is at 7 + 49 = 56.
    return QRect(inset + qRound(travel() * position_), inset, du(kThumbWidth), height() - 2 * inset);
}

const QImage &HomeConnectButton::picture(const QString &assetPath, QSize size) {
    // Size and pixel ratio are part of the key, so moving to a screen with another ratio renders
    // the picture anew instead of scaling an old one.
    const QString key = assetPath + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height()) +
                        u'@' + QString::number(devicePixelRatioF());
    auto it = pictures_.find(key);
    if (it == pictures_.end()) it = pictures_.insert(key, OVAssets::render(assetPath, QSizeF(size), devicePixelRatioF()));
    return *it;
}

void HomeConnectButton::paintEvent(QPaintEvent *) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    if (showsGradient()) {
        QLinearGradient gradient(track.topLeft(), track.topRight());
        gradient.setColorAt(0, tokens.color_switch_gradient_1());
        gradient.setColorAt(1, tokens.color_switch_gradient_2());
        painter.fillPath(trackPath, gradient);
    } else {
        painter.fillPath(trackPath, tokens.color_button_9());
    }

    // The arrows on the free part, pointing the way the thumb would go.
    const QRect thumb = thumbRect();
    const QSize arrowSize(du(11), du(18));
    const int gap = du(4);
    const int arrowsWidth = 3 * arrowSize.width() + 2 * gap;
    const bool showOnArrows = position_ >= 0.5;
    // QRect::right() is the last pixel inside the thumb, hence the + 1. At scale 1 and position 0
    // the thumb covers 7 to 130 and the free part starts at 131 with width 98, enough for the
    // arrows' 3 * 11 + 2 * 4 = 41.
    const QRect free = showOnArrows ? QRect(du(kInset), 0, thumb.left() - du(kInset), height())
                                    : QRect(thumb.right() + 1, 0, width() - du(kInset) - thumb.right() - 1, height());
    if (free.width() >= arrowsWidth) {
        const char *names[3] = {"img_2.png", "img_1.png", "img_0.png"};
        const char *left[3] = {"left_0.png", "left_1.png", "left_2.png"};
        int x = free.center().x() - arrowsWidth / 2;
        const int y = (height() - arrowSize.height()) / 2;
        for (int i = 0; i < 3; ++i) {
            const QImage &arrow = picture(arrowAsset(showOnArrows ? left[i] : names[i]), arrowSize);
            painter.drawImage(QPoint(x, y), arrow);
            x += arrowSize.width() + gap;
        }
    }

    // The thumb.
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(QRectF(thumb), thumb.height() / 2.0, thumb.height() / 2.0);
    // The shadow is the thumb's own shape shifted down; restoring the painter keeps that shift off
    // the thumb drawn over it.
    painter.save();
    painter.translate(0, du(1.5));
    painter.fillPath(thumbPath, QColor(0, 0, 0, 28));
    painter.restore();
    painter.fillPath(thumbPath, QColor(Qt::white));

    const QString label = on_ ? S::current().stop() : S::current().start();
    QFont font = this->font();
    font.setPixelSize(longLanguage_ ? sp(13) : sp(17));
    font.setWeight(QFont::Bold);
    const int iconSide = du(20);
    const int spacing = longLanguage_ ? du(3) : du(7);
    const int padding = longLanguage_ ? 0 : du(10);
    // At scale 1 this leaves 124 - 20 - 20 - 7 = 77 for the label, or 124 - 20 - 3 = 101 in a long
    // language, which gives up the padding.
    const int room = thumb.width() - 2 * padding - iconSide - spacing;
    // Measured in real units: a width rounded to whole pixels can fall short of the text, which
    // then draws as "…" (the fallback fonts of some scripts measure a fraction wider). A word too
    // long for the thumb is set smaller rather than cut.
    QFontMetricsF metrics(font);
    while (metrics.horizontalAdvance(label) > room && font.pixelSize() > sp(10)) {
        font.setPixelSize(font.pixelSize() - 1);
        metrics = QFontMetricsF(font);
    }
    // If the label is still too wide at the smallest size, the width is capped at the room and
    // elidedText shortens it.
    const qreal textWidth = std::min<qreal>(std::ceil(metrics.horizontalAdvance(label)), room);
    painter.setFont(font);
    const qreal contentWidth = iconSide + spacing + textWidth;
    qreal x = std::round(thumb.center().x() - contentWidth / 2);
    painter.drawImage(QPointF(x, thumb.center().y() - iconSide / 2), picture(kArrow, QSize(iconSide, iconSide)));
    x += iconSide + spacing;
    painter.setPen(QColor::fromRgba(0xFF262626));
    painter.drawText(QRectF(x, thumb.top(), textWidth, thumb.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(label, Qt::ElideRight, textWidth));
}

void HomeConnectButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    // Stopping here lets the user catch a moving thumb; the drag is then measured from where it
    // was caught.
    slide_->stop();
    pressed_ = true;
    dragging_ = false;
    pressAt_ = event->position();
    pressPosition_ = position_;
}

void HomeConnectButton::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return;
    const double dx = event->position().x() - pressAt_.x();
    // Smaller movements still count as a click. Once a drag has begun it stays one, even if the
    // pointer comes back to where it started.
    if (!dragging_ && std::abs(dx) < du(kDragThreshold)) return;
    dragging_ = true;
    // With a travel of 98, moving 49 to the right from 0 gives 0.5. The lower bound of 1 prevents
    // a division by zero.
    position_ = std::clamp(pressPosition_ + dx / std::max(1.0, travel()), 0.0, 1.0);
    update();
}

void HomeConnectButton::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    // A click asks for the opposite state, a drag for the nearer end, with 0.5 counting as on. A
    // drag that ends on its original side asks for nothing, and the thumb just slides back.
    const bool wanted = dragging_ ? position_ >= 0.5 : !on_;
    dragging_ = false;
    // Still pressed while the action runs: what the owner sets meanwhile is only taken down,
    // and the thumb then goes once to where the owner left it.
    if (wanted != on_ && action_) action_(wanted);
    pressed_ = false;
    slideTo(on_ ? 1.0 : 0.0);
}

}  // namespace ov

#include "moc_home_connect_button.cpp"
