/*
 * Builds the Options tab as a menu column beside a stack of panels, both placed by hand for the
 * page's size. Focus drives the selection: a menu entry that gains it reports its index to the
 * controller, whose update makes the page refresh the titles and switch the stack. The page also
 * hands its two focus regions to the controller, which needs them to move the focus between menu
 * and panel.
 */
#include "orvane/TV/options/option_page.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStackedWidget>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/options/account_page.h"
#include "orvane/TV/options/info_pages.h"
#include "orvane/TV/options/option_controller.h"
#include "orvane/TV/options/settings_page.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"

namespace ov {

namespace {
constexpr int kTop = 156;
constexpr int kMenuLeft = 96;
constexpr int kMenuWidth = 300;
constexpr int kEntryHeight = 64;
constexpr int kEntryGap = 10;
constexpr int kPanelLeft = 440;
constexpr int kPanelRight = 96;
constexpr int kPanelBottom = 48;
}  // namespace

TvOptionMenuButton::TvOptionMenuButton(int index, OptionController *logic, QWidget *parent)
    : QWidget(parent), index_(index), logic_(logic) {
    TvFocusItem *item = TvFocusItem::attach(this, QStringLiteral("option-left-%1").arg(index));
    setObjectName(item->id);
    item->entry = index == 0;
    item->reveal = true;
    focus_ = new TvFocusAnimation(this);
    item->onFocusChange = [this](bool focused) {
        focus_->setTarget(focused);
        if (!focused) return;
        logic_->refreshLeft(index_);
        TVMainLogic::obtain()->enterContent();
    };
    item->onDirection = [this](TvDirection direction) {
        if (direction != TvDirection::Right) return false;
        // The result is ignored: Right is reported as handled even when the panel has nothing to
        // focus, as with Get help.
        logic_->focusOptRight();
        return true;
    };
}

// A focused one that goes takes the focus with it: its look has nothing left to follow.
TvOptionMenuButton::~TvOptionMenuButton() { TvFocusItem::of(this)->onFocusChange = nullptr; }

void TvOptionMenuButton::setTitle(const QString &title) {
    title_ = title;
    update();
}

void TvOptionMenuButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = focus_->value();
    const bool selected = logic_->selectedIndex == index_;
    // The face is 64 - 16 = 48 high at t = 0 and 60 at t = 1, where an inset of 2 above and below
    // remains.
    const QRectF face = QRectF(rect()).adjusted(14 * (1 - t), 2 + 6 * (1 - t), -14 * (1 - t), -2 - 6 * (1 - t));
    if (t > 0 || selected) {
        const QColor grey = QColor::fromRgba(TvStyle::kGrey);
        const double w = t;
        // An unselected entry starts as fully clear white and gains alpha with t, about 128 at t =
        // 0.5; a selected one stays opaque and goes from grey to white.
        const QColor base = selected ? grey : QColor(255, 255, 255, 0);
        QColor fill(qRound(base.red() + (255 - base.red()) * w), qRound(base.green() + (255 - base.green()) * w),
                    qRound(base.blue() + (255 - base.blue()) * w), selected ? 255 : qRound(255 * t));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(face, 10, 10);
    }
    // A selected entry keeps dark text without the focus, as its grey face is still drawn; the
    // others switch halfway.
    const bool dark = selected || t > 0.5;
    painter.setPen(QColor::fromRgba(dark ? TvStyle::kDarkText : TvStyle::kText));
    QFont font = titleFont();
    // The size was chosen for the heavier weight, so it does not change when the weight does.
    if (!dark) font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.drawText(titleRect(), titleFlags(), title_);
}

// The largest size down to 16 at which the title fits on one line; below that it wraps.
QFont TvOptionMenuButton::titleFont() const {
    constexpr int kLargest = 20;
    constexpr int kSmallest = 16;
    const double room = titleRect().width();
    // Sizes 20 to 17 are measured against the room, 300 - 36 - 12 = 252 pixels; 16 is returned
    // unmeasured.
    for (int pixels = kLargest; pixels > kSmallest; --pixels) {
        const QFont font = TvStyle::font(pixels, QFont::DemiBold);
        if (QFontMetricsF(font).horizontalAdvance(title_) <= room) return font;
    }
    return TvStyle::font(kSmallest, QFont::DemiBold);
}

// The text stays put while the face grows around it.
QRectF TvOptionMenuButton::titleRect() const { return QRectF(rect()).adjusted(36, 0, -12, 0); }

int TvOptionMenuButton::titleFlags() const { return Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap; }

OptionPage::OptionPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-option-page"));
    logic_ = OptionController::obtain();
    menu_ = new QWidget(this);
    menu_->setObjectName(QStringLiteral("option-content"));
    logic_->menuRegion = TvFocusRegion::attach(menu_, QStringLiteral("option-content"), TvEnter::Restore, TvEdge::Leave,
                                               TvEdge::Leave);
    for (int i = 0; i < OptionController::kEntries; ++i) entries_ << new TvOptionMenuButton(i, logic_, menu_);

    panelHost_ = new QWidget(this);
    panelHost_->setObjectName(QStringLiteral("option-optright"));
    logic_->panelRegion = TvFocusRegion::attach(panelHost_, QStringLiteral("option-optright"), TvEnter::Restore,
                                                TvEdge::Leave, TvEdge::Stop);
    panels_ = new QStackedWidget(panelHost_);
    // The order here must match the menu's titles, because the selected index is used directly as
    // the stack index.
    panels_->addWidget(new AccountPage);
    panels_->addWidget(new SettingsPage);
    panels_->addWidget(new GetHelpPage);
    panels_->addWidget(new ProtocolPage);
    panels_->addWidget(new ServicePage);

    logic_->listen(this, QString(), [this] { rebuild(); });
    rebuild();
}

void OptionPage::rebuild() {
    for (int i = 0; i < entries_.size(); ++i) {
        // value() gives an empty title for an index past the end of the list.
        entries_[i]->setTitle(logic_->state.titles.value(i));
        entries_[i]->update();
    }
    panels_->setCurrentIndex(logic_->selectedIndex);
}

void OptionPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    menu_->setGeometry(kMenuLeft, kTop, kMenuWidth, height() - kTop - kPanelBottom);
    for (int i = 0; i < entries_.size(); ++i) {
        // Entries start 74 apart, so the fifth spans 296 to 360 in the menu's own coordinates.
        entries_[i]->setGeometry(0, i * (kEntryHeight + kEntryGap), kMenuWidth, kEntryHeight);
    }
    panelHost_->setGeometry(kPanelLeft, kTop, width() - kPanelLeft - kPanelRight, height() - kTop - kPanelBottom);
    // No layout sizes panels_, so it must follow its host here, after the host has its new size.
    panels_->setGeometry(panelHost_->rect());
}

void OptionPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(TvStyle::kBackground));
    // The glow is painted over the fill, centred on the bottom edge at 90% of the width; at 1920
    // wide that is x = 1728 with a radius of 1152.
    QRadialGradient glow(QPointF(width() * 0.9, height()), width() * 0.6);
    glow.setColorAt(0, QColor(0xFC, 0x87, 0x0A, 34));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
    // A thin rule between the menu and the panel.
    painter.fillRect(QRect(kPanelLeft - 22, kTop, 1, height() - kTop - kPanelBottom), QColor(255, 255, 255, 24));
}

}  // namespace ov

#include "moc_option_page.cpp"
