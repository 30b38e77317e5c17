/*
 * Draws a two-position switch by hand and turns mouse input into a mode change. A press on the
 * pill ends either as a tap (tapSegment()) or, once the pointer has moved far enough, as a drag
 * (dragBy(), then release()). Both write the mode index into the controller's state and start its
 * switchMode(). index_ is the chosen side, left_ and right_ are the dragged position and add up to
 * 1, and shown_ is the animated position that paintEvent() draws. The controller moves the switch
 * back through onSwitchResult, which starts no further mode switch.
 */
#include "orvane/pages/node_list/slider_switch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"

namespace ov {

namespace {
constexpr int kHeight = 40;
constexpr int kInset = 3;
// The thumb follows a drag almost at once and slides to a chosen side.
constexpr std::chrono::milliseconds kThumbFollow{30};
constexpr std::chrono::milliseconds kThumbSlide{300};
}  // namespace

SliderSwitch::SliderSwitch(NodeListLogic &logic, QWidget *parent) : QWidget(parent), logic_(&logic) {
    setObjectName(QStringLiteral("modeSlider"));
    index_ = logic.state().modeIndex();
    left_ = index_;
    right_ = 1 - index_;
    // shown_ starts on the chosen side, so the first paint needs no animation.
    shown_ = index_;
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        shown_ = value.toDouble();
        update();
    });
    // The callback is stored in the controller, so it holds a guarded pointer: a bare `this` would
    // dangle if it were called after the switch is gone.
    QPointer<SliderSwitch> self(this);
    logic.onSwitchResult = [self](int value) {
        if (self) self->setResult(value);
    };
    OVThemeManager::shared().watch(this, [this] { update(); });
}

SliderSwitch::~SliderSwitch() {
    // The controller outlives the switch: leave it nothing that points here.
    if (logic_) logic_->onSwitchResult = nullptr;
}

// window() is the top-level widget, so every size derived from this follows the window, not the
// switch's own width.
double SliderSwitch::totalWidth() const { return window()->width() - 70.0; }

// Centres the two thumb widths in the widget. In a window 1000 wide the thumb is (930 - 200) / 2 =
// 365 and the pill 730, so a switch 800 wide has its pill at 35.
double SliderSwitch::pillLeft() const { return (width() - 2 * thumbWidth()) / 2; }

QSize SliderSwitch::sizeHint() const { return QSize(du(481), du(kHeight) + 2 * du(8)); }

void SliderSwitch::setResult(int value) {
    index_ = value;
    left_ = value;
    right_ = 1 - value;
    moveThumb();
}

// Sends the thumb to left_ during a drag and to index_ otherwise, so callers must set dragging_
// and the position before calling.
void SliderSwitch::moveThumb() {
    const double target = dragging_ ? left_ : index_;
    animation_.stop();
    animation_.setDuration(int((dragging_ ? kThumbFollow : kThumbSlide).count()));
    // Starting from the drawn position lets a new target take over in the middle of a slide
    // without a jump. Both ends are doubles, since QVariantAnimation interpolates between values
    // of one type.
    animation_.setStartValue(shown_);
    animation_.setEndValue(target);
    animation_.start();
    update();
}

void SliderSwitch::tapSegment(int segment) {
    dragging_ = false;
    // A refused user state leaves both the mode and the thumb as they are.
    if (!logic_ || !logic_->assertUserState()) return;
    if (logic_->state().modeIndex() == segment) return;
    logic_->state().setModeIndex(segment);
    setResult(segment);
    startDetached(logic_->switchMode(), "mode switch");
}

// Adds dx to the whole drag and derives the position from that sum and the side it began on,
// index_, which stays unchanged until release. From side 0 with a thumb width of 365, a sum of 146
// gives d = 0.4, so left_ is 0.4 and right_ 0.6; from side 1 a sum of -146 gives 0.6 and 0.4.
void SliderSwitch::dragBy(double dx) {
    dragging_ = true;
    distance_ += dx;
    const double d = distance_ / thumbWidth();
    if (index_ == 1) {
        if (d > 0) return;
        // Past the far side the position stops at the end of the track.
        if (1 + d < 0) {
            left_ = 0;
            right_ = 1;
        } else {
            left_ = 1 + d;
            right_ = -d;
        }
    } else {
        if (d < 0) return;
        if (1 - d < 0) {
            left_ = 1;
            right_ = 0;
        } else {
            left_ = d;
            right_ = 1 - d;
        }
    }
    moveThumb();
}

// Picks the side that holds more than half of the thumb; exactly 0.5 counts as the left one.
// dragging_ is cleared first, so that moveThumb() heads for index_ at the slower pace, also when
// the user state is refused and the old side stays.
void SliderSwitch::release() {
    distance_ = 0;
    dragging_ = false;
    if (!logic_ || !logic_->assertUserState()) {
        moveThumb();
        return;
    }
    // The mode under the thumb applies, even when it is the one before.
    const int next = left_ > 0.5 ? 1 : 0;
    logic_->state().setModeIndex(next);
    index_ = next;
    startDetached(logic_->switchMode(), "mode switch");
    moveThumb();
}

void SliderSwitch::mousePressEvent(QMouseEvent *event) {
    const QRectF pill(pillLeft(), (height() - du(kHeight)) / 2.0, 2 * thumbWidth(), du(kHeight));
    if (event->button() != Qt::LeftButton || !pill.contains(event->position())) return;
    pressed_ = true;
    pressAt_ = lastAt_ = event->position();
}

void SliderSwitch::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return;
    const QPointF at = event->position();
    if (!dragging_) {
        if (std::abs(at.x() - pressAt_.x()) < QApplication::startDragDistance()) return;
        // The first step passes the whole way from the press, including the part below the drag
        // threshold, so the thumb catches up with the pointer; later steps pass just the
        // difference.
        dragBy(at.x() - pressAt_.x());
    } else {
        dragBy(at.x() - lastAt_.x());
    }
    lastAt_ = at;
}

void SliderSwitch::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_) return;
    pressed_ = false;
    if (dragging_) {
        release();
        return;
    }
    // Only the press has to hit the pill; the release is judged by which side of its middle it
    // falls on.
    tapSegment(event->position().x() < pillLeft() + thumbWidth() ? 0 : 1);
}

void SliderSwitch::paintEvent(QPaintEvent *) {
    const auto &tokens = OVThemeManager::shared().tokens();
    const bool dark = OVThemeManager::shared().isDarkMode();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = thumbWidth();
    const QRectF pill(pillLeft(), (height() - du(kHeight)) / 2.0, 2 * t, du(kHeight));
    QPainterPath track;
    track.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(track, dark ? tokens.color_card_23() : tokens.color_button_7());

    const double inset = du(kInset);
    const QRectF thumb(pill.left() + shown_ * t + inset, pill.top() + inset, t - 2 * inset, pill.height() - 2 * inset);
    QPainterPath knob;
    knob.addRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    painter.fillPath(knob, tokens.color_bg_1());

    QFont font;
    font.setPixelSize(sp(OVCommonUtils::isLongLanguage() ? 12 : 14));
    const S &s = S::current();
    for (int segment = 0; segment < 2; ++segment) {
        // The emphasis follows index_, not the thumb, so during a drag it stays on the old side
        // until the release.
        const bool selected = segment == index_;
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(selected ? tokens.color_text_7() : tokens.color_text_8());
        const QRectF box(pill.left() + segment * t, pill.top(), t, pill.height());
        painter.drawText(box, Qt::AlignCenter, segment == 0 ? s.smart_mode() : s.global_proxy());
    }
}

}  // namespace ov

#include "moc_slider_switch.cpp"
