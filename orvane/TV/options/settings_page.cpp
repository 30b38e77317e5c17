/*
 * Draws the switch rows and links them to the controller's state. Each row registers a focus item
 * and listens for its own update id; a select asks the controller for a delayed flip, and the
 * resulting update makes the row copy its texts and value again. The switch is painted rather than
 * being a control of its own, so it takes no input. The focus animation's value drives the
 * highlight and the size of the switch together.
 */
#include "orvane/TV/options/settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/options/settings_controller.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
constexpr QSizeF kSwitch(54.5, 26.5);
constexpr QSizeF kSwitchFocused(60.5, 32.5);
// White at alpha 15 of 255, about 6 percent, when the focus animation is at 1.
constexpr QRgb kFocusedFace = 0x0FFFFFFF;
// Added to the 24 pixel margin, this ends the text 108 pixels before the right edge. The focused
// switch starts 84.5 pixels before it, which leaves a gap of 23.5; a larger switch needs more room
// here.
constexpr int kSwitchRoom = 84;

QLabel *settingsLabel(QWidget *parent, int pixels, QFont::Weight weight, QRgb colour) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(pixels, weight));
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    return l;
}
}  // namespace

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-settings-panel"));
    logic_ = SettingsController::obtain();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The widget index is also the controller's row index, so the rows have to be filled before
    // this loop; obtain() sees to that.
    for (int i = 0; i < logic_->state.rows.size(); ++i) {
        auto *row = new TvSettingsRow(i, logic_, this);
        rows_ << row;
        column->addWidget(row);
    }
    column->addStretch(1);
}

TvSettingsRow::TvSettingsRow(int index, SettingsController *logic, QWidget *parent)
    : QWidget(parent), index_(index), logic_(logic) {
    TvFocusItem *item = TvFocusItem::attach(this, QStringLiteral("settings-%1").arg(index));
    setObjectName(item->id);
    item->reveal = true;
    focus_ = new TvFocusAnimation(this);
    // Focus starts the highlight animation, and gaining it also tells the main logic that the
    // content area has been entered.
    item->onFocusChange = [this](bool focused) {
        focus_->setTarget(focused);
        if (focused) TVMainLogic::obtain()->enterContent();
    };
    item->onSelect = [this] { logic_->scheduleFlip(index_); };
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    title_ = settingsLabel(this, 20, QFont::DemiBold, TvStyle::kText);
    title_->setObjectName(QStringLiteral("settings-title-%1").arg(index));
    subtitle_ = settingsLabel(this, 14, QFont::Normal, 0x99FFFFFF);
    subtitle_->setObjectName(QStringLiteral("settings-subtitle-%1").arg(index));
    text->addWidget(title_);
    text->addWidget(subtitle_);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24 + kSwitchRoom, 16);
    row->addLayout(text, 1);
    logic_->listen(this, SettingsController::updateId(index), [this] { rebuild(); });
    // Fills the row at once instead of waiting for the first update.
    rebuild();
}

// A focused one that goes takes the focus with it: its look has nothing left to follow.
TvSettingsRow::~TvSettingsRow() { TvFocusItem::of(this)->onFocusChange = nullptr; }

QString TvSettingsRow::title() const { return title_->text(); }
// isVisible() is also false while a parent is hidden, so this is empty whenever the panel is not
// on screen.
QString TvSettingsRow::subtitle() const { return subtitle_->isVisible() ? subtitle_->text() : QString(); }

void TvSettingsRow::rebuild() {
    const OptionBean &bean = logic_->state.rows[index_];
    title_->setText(bean.title);
    subtitle_->setText(bean.subtitle.value_or(QString()));
    // A hidden label takes no space in the layout, so a row without a hint is lower.
    subtitle_->setVisible(bean.subtitle.has_value() && !bean.subtitle->isEmpty());
    value_ = bean.value;
    update();
}

void TvSettingsRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = focus_->value();
    if (t > 0) {
        QColor face = QColor::fromRgba(kFocusedFace);
        face.setAlphaF(face.alphaF() * t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QColor edge(255, 255, 255, int(60 * t));
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so that the one pixel pen lies within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    // Interpolates between the two sizes: at t = 0.5 the switch is 57.5 by 29.5.
    const QSizeF size(kSwitch.width() + (kSwitchFocused.width() - kSwitch.width()) * t,
                      kSwitch.height() + (kSwitchFocused.height() - kSwitch.height()) * t);
    // The right edge stays 24 pixels from the border, so the switch grows to the left and evenly
    // up and down.
    const QRectF track(width() - 24 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    if (value_) {
        QLinearGradient on(track.topLeft(), track.topRight());
        on.setColorAt(0, QColor(0xFF, 0xBA, 0x1A));
        on.setColorAt(1, QColor(0xFF, 0xE8, 0x1A));
        painter.setBrush(on);
    } else {
        painter.setBrush(QColor(255, 255, 255, 60));
    }
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // Three pixels of track remain around the knob, so its diameter goes from 20.5 to 26.5 with
    // focus.
    const double knob = track.height() - 6;
    const double x = value_ ? track.right() - 3 - knob : track.left() + 3;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

}  // namespace ov

#include "moc_settings_page.cpp"
