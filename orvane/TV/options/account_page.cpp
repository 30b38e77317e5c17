/*
 * Shows the account record and offers its two actions as focusable rows. The page pulls its texts
 * from the controller in one routine, which runs at construction, on a resize, on a controller
 * update and on a language change. Selecting a row calls the controller, which handles the dialog
 * and the work. A row draws itself from an animation value that its focus handler steers.
 */
#include "orvane/TV/options/account_page.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/TV/focus/tv_focus.h"
#include "orvane/TV/main/tv_main_logic.h"
#include "orvane/TV/options/account_controller.h"
#include "orvane/TV/widgets/tv_focus_animation.h"
#include "orvane/TV/widgets/tv_style.h"
#include "orvane/generated/s.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
constexpr int kCardHeight = 220;
constexpr int kButtonHeight = 64;
constexpr int kAvatar = 96;

// The account's picture: a person on a warm disc.
class Avatar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(TvStyle::kYellowStart));
        fill.setColorAt(1, QColor::fromRgba(TvStyle::kOrangeEnd));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        painter.setBrush(QColor::fromRgba(TvStyle::kDarkText));
        const double s = disc.width();
        // The head's centre sits at 38% of the disc's width below its top: in a 96-pixel widget
        // the disc is 94 wide, so the head is about 36 down with a radius of about 15.
        painter.drawEllipse(QPointF(disc.center().x(), disc.top() + s * 0.38), s * 0.16, s * 0.16);
        QPainterPath body;
        // The shoulders end at 0.60 + 0.44 = 1.04 of the disc's width, just past its bottom edge,
        // so they are cut to the disc's outline.
        body.addEllipse(QRectF(disc.center().x() - s * 0.28, disc.top() + s * 0.60, s * 0.56, s * 0.44));
        QPainterPath clip;
        clip.addEllipse(disc);
        painter.drawPath(body.intersected(clip));
    }
};

QLabel *label(QWidget *parent, int pixels, QFont::Weight weight, QRgb colour) {
    auto *l = new PlainLabel(parent);
    l->setFont(TvStyle::font(pixels, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(p);
    return l;
}
}  // namespace

TvAccountButton::TvAccountButton(int index, QWidget *parent) : QWidget(parent) {
    item_ = TvFocusItem::attach(this, QStringLiteral("account-btn-%1").arg(index));
    setObjectName(item_->id);
    item_->reveal = true;
    focus_ = new TvFocusAnimation(this);
    // Losing the focus sends the animation back and does nothing more; gaining it also calls
    // enterContent() on the main logic.
    item_->onFocusChange = [this](bool focused) {
        focus_->setTarget(focused);
        if (focused) TVMainLogic::obtain()->enterContent();
    };
    setFixedHeight(kButtonHeight);
}

// A focused one that goes takes the focus with it: its look has nothing left to follow.
TvAccountButton::~TvAccountButton() { TvFocusItem::of(this)->onFocusChange = nullptr; }

void TvAccountButton::setText(const QString &text) {
    text_ = text;
    update();
}

void TvAccountButton::setOnSelect(std::function<void()> select) { item_->onSelect = std::move(select); }

void TvAccountButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = focus_->value();
    // The face grows with t: at 0 a 64-pixel row shows a face 48 high, inset 20 at either side; at
    // 1 it fills the widget.
    const QRectF face = QRectF(rect()).adjusted(20 * (1 - t), 8 * (1 - t), -20 * (1 - t), -8 * (1 - t));
    const QColor grey = QColor::fromRgba(TvStyle::kGrey);
    // The channels move from grey towards 255 by the fraction t, so a channel of 100 would be 178
    // at t = 0.5.
    const QColor fill(qRound(grey.red() + (255 - grey.red()) * t), qRound(grey.green() + (255 - grey.green()) * t),
                      qRound(grey.blue() + (255 - grey.blue()) * t));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(face, 8, 8);
    // The text turns dark past the halfway point, when white would fade into the whitening face.
    painter.setPen(t > 0.5 ? QColor::fromRgba(TvStyle::kDarkText) : QColor(Qt::white));
    painter.setFont(TvStyle::font(18, QFont::DemiBold));
    painter.drawText(face, Qt::AlignCenter, text_);
}

AccountPage::AccountPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-account-panel"));
    logic_ = AccountController::obtain();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    card_ = new QWidget(this);
    card_->setFixedHeight(kCardHeight);
    auto *avatar = new Avatar(card_);
    avatar->setGeometry(32, (kCardHeight - kAvatar) / 2, kAvatar, kAvatar);
    idLine_ = label(card_, 24, QFont::DemiBold, TvStyle::kText);
    idLine_->setObjectName(QStringLiteral("account-id"));
    emailLine_ = label(card_, 18, QFont::Medium, 0xB3FFFFFF);
    emailLine_->setObjectName(QStringLiteral("account-email"));
    column->addWidget(card_);
    deleteButton_ = new TvAccountButton(0, this);
    deleteButton_->setOnSelect([this] { logic_->deleteAccountBtnTapped(); });
    signOutButton_ = new TvAccountButton(1, this);
    signOutButton_->setOnSelect([this] { logic_->loginOutBtnTapped(); });
    column->addWidget(deleteButton_);
    column->addWidget(signOutButton_);
    column->addStretch(1);
    logic_->listen(this, QString(), [this] { rebuild(); });
    language_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) rebuild();
    });
    rebuild();
}

void AccountPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The two text lines are placed by hand and not by a layout, so a new width needs them placed
    // again.
    rebuild();
}

void AccountPage::rebuild() {
    const S &s = S::current();
    idLine_->setText(logic_->idLine());
    const std::optional<QString> email = logic_->emailLine();
    emailLine_->setText(email.value_or(QString()));
    emailLine_->setVisible(email.has_value());
    const int left = 32 + kAvatar + 28;
    // Text starts at 32 + 96 + 28 = 156; a card 800 wide leaves 800 - 156 - 24 = 620, and a narrow
    // one still gets 200.
    const int width = qMax(200, card_->width() - left - 24);
    // With an e-mail the lines start at y 70 and 114, either side of the card's middle at 110;
    // without one the ID line is centred, starting at y 93.
    if (email) {
        idLine_->setGeometry(left, kCardHeight / 2 - 40, width, 34);
        emailLine_->setGeometry(left, kCardHeight / 2 + 4, width, 28);
    } else {
        idLine_->setGeometry(left, (kCardHeight - 34) / 2, width, 34);
    }
    deleteButton_->setText(s.account_settting_page_delete_account());
    signOutButton_->setText(s.account_settting_page_signout());
}

void AccountPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    painter.setBrush(QColor(255, 255, 255, 14));
    // The page paints the card's face itself, as card_ is a plain widget; the half-pixel inset
    // lets the 1-pixel outline fall on whole pixels.
    painter.drawRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace ov

#include "moc_account_page.cpp"
