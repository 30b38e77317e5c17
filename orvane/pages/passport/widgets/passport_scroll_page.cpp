/*
 * Keeps the focused field of a scrolling form above the on-screen keyboard. A focus change in the
 * application starts a wait, after which the keyboard's height is read, added to the column's
 * bottom margin and, once that is laid out, used to scroll the field up. keyboardInset_ is the
 * height now in that margin; it returns to 0 when the focus leaves the content.
 */
#include "orvane/pages/passport/widgets/passport_scroll_page.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

#include "engine/clock.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/pages/passport/widgets/passport_nav_bar.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {
// The waits follow one another: a covered field is in place after about 400 + 50 + 300 = 750 ms,
// or 700 when the margin already fits and the settling wait is skipped.
constexpr std::chrono::milliseconds kKeyboardWait{400};
constexpr std::chrono::milliseconds kFocusSettle{50};
constexpr std::chrono::milliseconds kFieldScroll{300};
constexpr int kAboveKeyboard = 24;
constexpr int kSideMargin = 28;
}  // namespace

PassportScrollPage::PassportScrollPage(QWidget *parent) : QWidget(parent) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("passportScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Stretches the content to the viewport, so the free space below the last row belongs to
    // content_ and a press there reaches eventFilter().
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page paints the theme's background; the scrolling layers stay see-through.
    QPalette clear = scroll_->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll_->setPalette(clear);
    scroll_->viewport()->setPalette(clear);
    scroll_->viewport()->setAutoFillBackground(false);
    useThemedScrollBar(scroll_);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(du(kSideMargin), du(4), du(kSideMargin), du(24));
    column_->setSpacing(0);
    // The scroll area takes ownership of content_, which was made without a parent.
    scroll_->setWidget(content_);
    outer_->addWidget(scroll_, 1);

    // The signal covers the whole application, so onFocusChanged() has to sort out widgets that
    // are not in this page.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    OVThemeManager::shared().watch(this, [this] { update(); });
}

PassportScrollPage::~PassportScrollPage() {
    // The focused field gives up the focus while the children go, after this part of the page
    // is gone: it must not reach onFocusChanged.
    disconnect(focusWatch_);
    content_->removeEventFilter(this);
}

void PassportScrollPage::setBar(PassportNavBar *bar) {
    bar_ = bar;
    // Index 0 places the bar before the scroll area, which is already in the layout.
    outer_->insertWidget(0, bar);
}

void PassportScrollPage::clearFieldFocus() {
    QWidget *focused = QApplication::focusWidget();
    // A focused widget outside this page keeps its focus.
    if (focused && isAncestorOf(focused)) focused->clearFocus();
}

void PassportScrollPage::mousePressEvent(QMouseEvent *event) {
    clearFieldFocus();
    QWidget::mousePressEvent(event);
}

bool PassportScrollPage::eventFilter(QObject *watched, QEvent *event) {
    // A press on the content's free space (not on a control) lands on the content itself.
    if (watched == content_ && event->type() == QEvent::MouseButtonPress) clearFieldFocus();
    return QWidget::eventFilter(watched, event);
}

void PassportScrollPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_1());
}

void PassportScrollPage::onFocusChanged(QWidget *now) {
    // now is null when no widget has the focus. A move between two fields skips this branch and
    // leaves the margin as it is, so the form does not jump.
    if (!now || !content_->isAncestorOf(now)) {
        keyboardWait_.stop();
        setKeyboardInset(0);
        return;
    }
    keyboardWait_.start(kKeyboardWait, [this] { afterKeyboardWait(); });
}

void PassportScrollPage::afterKeyboardWait() {
    const double inset = SignInServices::shared().keyboardInset();
    // With no keyboard on screen there is nothing to scroll clear of.
    if (inset <= 0) return;
    if (inset != keyboardInset_) {
        setKeyboardInset(inset);
        // Once the new padding is laid out.
        Clock::shared().schedule(kFocusSettle, this, [this] { scrollToFocusedField(); });
        return;
    }
    scrollToFocusedField();
}

void PassportScrollPage::setKeyboardInset(double inset) {
    if (inset == keyboardInset_) return;
    keyboardInset_ = inset;
    QMargins margins = column_->contentsMargins();
    // Starts from the constructor's bottom padding instead of the current margin, so insets do not
    // add up: 300 and then 250 gives du(24) + 250.
    margins.setBottom(du(24) + qRound(inset));
    column_->setContentsMargins(margins);
}

void PassportScrollPage::scrollToFocusedField() {
    // Looked up again, because the focus may have moved or gone during the waits.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !content_->isAncestorOf(focused) || !focused->isVisible()) return;
    QWidget *top = window();
    // Measured in the window's coordinates, because the keyboard's height is taken off the
    // window's bottom edge.
    const int bottom = focused->mapTo(top, QPoint(0, focused->height())).y();
    const int visibleBottom = top->height() - qRound(keyboardInset_);
    if (bottom <= visibleBottom) return;
    QScrollBar *bar = scroll_->verticalScrollBar();
    // In a window 800 high with an inset of 300, the visible part ends at 500. A field ending at
    // 560 with the bar at 40 gives 560 - 500 + 24 + 40 = 124, at one pixel per unit. The clamp
    // keeps to the scroll range, which the larger bottom margin has extended.
    const int target = std::clamp(bottom - visibleBottom + du(kAboveKeyboard) + bar->value(), 0, bar->maximum());
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(int(kFieldScroll.count()));
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // No start value is set, so the animation begins at the bar's position when it starts.
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace ov

#include "moc_passport_scroll_page.cpp"
