/*
 * Shows the sign-in pages as a stack inside one dialog of the current overlay host. Opening builds
 * the view, hands it to the host under a fixed tag and then animates it into place; closing and
 * the probe find the dialog again by that tag. Within the view, pages are pushed and popped on a
 * stacked widget, and keyboard focus follows the page on top.
 */
#include "orvane/pages/passport/overlay_passport_sheet.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/passport/login/ov_login_page.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/scan_login/scan_to_login_page.h"
#include "orvane/pages/passport/sign_in_services.h"
#include "orvane/pages/passport/signup/signup_page.h"
#include "orvane/route/overlay_entry.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/shell_state.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {
constexpr std::chrono::milliseconds kSheetSlide{300};
}

PassportSheetView::PassportSheetView(bool registerPage, QWidget *parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("passportSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // Set before the first push, so the navigator can already be found while that page is being
    // constructed.
    SignInServices::shared().sheetNavigator = this;
    push(registerPage ? Page::signup : Page::login);
}

void PassportSheetView::push(Page page) {
    switch (page) {
        case Page::login: push(new OVLoginPage); break;
        case Page::signup: push(new SignupPage); break;
        case Page::scanToLogin: push(new ScanToLoginPage); break;
    }
}

// The stack becomes the page's parent and so owns it. Before the sheet is visible focus is left
// alone, since showEvent() sets it for the first page.
void PassportSheetView::push(QWidget *page) {
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    if (isVisible()) focusFirstField();
}

void PassportSheetView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    focusFirstField();
}

void PassportSheetView::keyPressEvent(QKeyEvent *event) {
    QWidget *page = currentPage();
    auto *icon = page ? page->findChild<QAbstractButton *>(QStringLiteral("passportNavBarIcon")) : nullptr;
    if (event->key() == Qt::Key_Escape && icon) {
        // Auto-repeats are swallowed rather than passed on, so holding Escape goes back one page
        // instead of running through the stack and closing the sheet.
        if (!event->isAutoRepeat()) icon->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PassportSheetView::focusFirstField() {
    QWidget *page = currentPage();
    if (auto *field = page ? page->findChild<QLineEdit *>() : nullptr) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);  // a page without fields still hears Escape
    }
}

// The bottom page can't be popped; leaving it means closing the sheet.
bool PassportSheetView::canPop() const { return stack_->count() > 1; }

void PassportSheetView::pop() {
    if (!canPop()) return;
    QWidget *top = stack_->widget(stack_->count() - 1);
    // removeWidget() only takes the page out of the stack without deleting it. Deletion waits for
    // the event loop because the pop may come from a signal of that very page, such as a click on
    // its icon.
    stack_->removeWidget(top);
    top->deleteLater();
    if (isVisible()) focusFirstField();
}

QWidget *PassportSheetView::currentPage() const { return stack_->currentWidget(); }

void PassportSheetView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_1());
}

OverlayPassportSheet::OverlayPassportSheet() {
    // The probe captures nothing and looks up the host on each call, so it depends neither on this
    // object's lifetime nor on a window existing yet.
    ShellState::setSignInSheetProbe([] {
        OverlayHost *host = OverlayHost::current();
        return host && host->dialog(OVPassport::kSheetTag) != nullptr;
    });
}

void OverlayPassportSheet::show(bool registerPage, std::function<void()> onClosed) {
    OverlayHost *host = OverlayHost::current();
    if (!host) {
        // No window to show it on: the caller hears at once that nobody signed in.
        if (onClosed) onClosed();
        return;
    }
    auto *view = new PassportSheetView(registerPage);
    DialogOptions options;
    options.tag = OVPassport::kSheetTag;
    options.keepSingle = true;
    options.barrierColor = Qt::transparent;
    options.barrierDismissible = false;
    options.onDismiss = std::move(onClosed);
    options.placement.size = OverlayPlacement::Size::Fill;
    entry_ = host->showDialog(view, std::move(options));
    // Slides up from the bottom edge.
    auto *slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(int(kSheetSlide.count()));
    // Read after showDialog(), so the slide ends wherever the view stands by then. With a root 800
    // pixels high and the view at y = 0, it runs from y = 800 to 0. The view is the animation's
    // parent, so closing the sheet halfway destroys both together.
    slide->setStartValue(QPoint(view->x(), view->y() + host->root()->height()));
    slide->setEndValue(view->pos());
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void OverlayPassportSheet::close() {
    if (OverlayHost *host = OverlayHost::current()) host->dismissDialog(OVPassport::kSheetTag);
}

// The pointer clears itself when the entry is destroyed, and a sheet that is still closing already
// counts as gone.
bool OverlayPassportSheet::isMounted() const { return entry_ && !entry_->isClosing(); }

}  // namespace ov

#include "moc_overlay_passport_sheet.cpp"
