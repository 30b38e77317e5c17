/*
 * Fills the right pane with the navigator of the tab that WinMainRightLogic names. Each
 * pageChanged() swaps the navigator for a new one, while a resize only stretches the one in place.
 */
#include "orvane/desktop/win_main_right_page.h"

#include "orvane/app/shell_collaborators.h"
#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {
// An index outside 1 to 3 falls back to Home, so showPage() has a list for whatever number it
// gets.
TabRouteList &tabList(int index) {
    switch (index) {
    case 1:
        return DesktopNodeListRoutes::list();
    case 2:
        return DesktopMineRoutes::list();
    case 3:
        return DesktopNoticeListRoutes::list();
    default:
        return DesktopHomeRoutes::list();
    }
}
}  // namespace

WinMainRightPage::WinMainRightPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("winMainRightPage"));
    logic_ = WinMainRightLogic::obtain();
    ShellCollaborators::shared().registerHomeControllers();
    ShellCollaborators::shared().initMine();
    // The signal reports later changes only, so the page already selected is shown by hand;
    // otherwise the pane would stay empty until the first switch.
    showPage(logic_->page());
    connect(logic_, &WinMainRightLogic::pageChanged, this, &WinMainRightPage::showPage);
}

void WinMainRightPage::showPage(int index) {
    if (navigator_) {
        // The tap that switched may come from a page of this navigator: it goes once that
        // event has been handled.
        navigator_->hide();
        navigator_->deleteLater();
    }
    navigator_ = tabList(index).makeNavigator(this);
    navigator_->setGeometry(rect());
    navigator_->show();
}

void WinMainRightPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (navigator_) navigator_->setGeometry(rect());
}

}  // namespace ov

#include "moc_win_main_right_page.cpp"
