/*
 * Runs the desktop tab selection and keeps the rail's titles, hover and Mine dot current. A tap
 * goes through tapItem(), which does the checks and refreshes for that tab before select() records
 * the index, moves the right pane and asks for a rail rebuild; the ShellTabs page methods call
 * select() directly. The coroutines hold a QPointer to the controller, because it may be destroyed
 * while they wait.
 */
#include "orvane/desktop/win_main_tabbar_view_logic.h"

#include <QPointer>
#include <QUrl>

#include "orvane/app/shell_collaborators.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/main_tab_view/mine_bridge.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/routes.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/url_opener.h"

namespace ov {

WinMainRightLogic *WinMainRightLogic::obtain() {
    return ControllerRegistry::shared().findOrPut<WinMainRightLogic>([] { return std::make_unique<WinMainRightLogic>(); });
}

void WinMainRightLogic::jumpToPage(int index) {
    // Asking for the page already shown emits nothing, so its navigator and the pages pushed into
    // it stay.
    if (page_ == index) return;
    page_ = index;
    emit pageChanged(index);
}

WinMainTabbarViewLogic::WinMainTabbarViewLogic() {
    ShellCollaborators::shared().registerNotices();
    right_ = WinMainRightLogic::obtain();
}

QStringList WinMainTabbarViewLogic::titles() {
    const S &s = S::current();
    // The order is the rail's index order, since the hover label takes its title by position:
    // index 3 gives the notices title.
    return {s.tab_title_0(), s.modeAndLocations(), s.tab_title_2(), s.notices_title(), s.mobile_download()};
}

WinMainTabbarViewLogic *WinMainTabbarViewLogic::obtain() {
    if (auto *found = ControllerRegistry::shared().find<WinMainTabbarViewLogic>()) return found;
    auto *made = ControllerRegistry::shared().put(std::make_unique<WinMainTabbarViewLogic>());
    // Runs after put(), so a call to obtain() set off from here finds this controller and does not
    // make a second one.
    made->onInit();
    return made;
}

void WinMainTabbarViewLogic::onInit() {
    startDetached(ShellCollaborators::shared().getNotices(), "notices");
    startDetached(setHasMineBridge(), "Mine dot");
    ShellCollaborators::shared().addUpgradeListener(this, [this] { startDetached(setHasMineBridge(), "Mine dot"); });
    ShellCollaborators::shared().watchNotices(this, [this] { refreshRail(); });
    subscriptions_.push_back(EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::kOVUserInfoChangedNotification) {
            if (OVUser::shared().isLoggedIn()) startDetached(onUserInfoChanged(), "user record change");
        } else if (event == EventKeys::kovPassportLoginStatusChanged || event == EventKeys::keyCommunityRead) {
            startDetached(setHasMineBridge(), "Mine dot");
        } else if (event == EventKeys::klocalLanguageStoreKey) {
            refreshRail();
        }
    }));
}

QCoro::Task<void> WinMainTabbarViewLogic::onUserInfoChanged() {
    QPointer<WinMainTabbarViewLogic> self(this);
    // Not awaited: the dot is worked out alongside the notices, and whichever finishes last
    // refreshes the rail once more.
    startDetached(setHasMineBridge(), "Mine dot");
    co_await ShellCollaborators::shared().getNotices();
    if (self) self->refreshRail();
}

QCoro::Task<void> WinMainTabbarViewLogic::setHasMineBridge() {
    QPointer<WinMainTabbarViewLogic> self(this);
    const bool dot = co_await MineBridge::compute();
    if (!self) co_return;
    state.hasMineBridge = dot;
    refreshRail();
}

void WinMainTabbarViewLogic::setHoveredIndex(int index) {
    if (hovered_ == index) return;
    hovered_ = index;
    update({kHoverId});
}

QString WinMainTabbarViewLogic::mobileDownloadLink() {
    const std::optional<QString> web = OVReqUtils::firstWeb();
    if (!web) return QString();
    // No slash is added here, so the base has to end in one.
    return *web + QStringLiteral("download?lang=") + OVLanguageUtils::shared().currentLanguage();
}

QCoro::Task<void> WinMainTabbarViewLogic::tapItem(int index) {
    QPointer<WinMainTabbarViewLogic> self(this);
    // Placed before the check for the selected tab, so tapping Home again still refreshes the user
    // record, whereas index 2 does so only on a real switch.
    if (index == 0) startDetached(OVUser::shared().fetchUserInfo(), "user record refresh");
    // The download item is a link, not a tab. Returning here keeps index 4 out of select(), where
    // the right pane would fall back to Home.
    if (index == kMobileDownloadIndex) {
        const QString link = mobileDownloadLink();
        const QUrl url(link, QUrl::StrictMode);
        if (!link.isEmpty() && url.isValid()) UrlOpener::openOrCopy(url);
        co_return;
    }
    if (index < 0 || index >= kItemCount || index == state.selectedIndex) co_return;
    if (index == 3) {
        // Login is settled before select(), so a refused one leaves the old tab selected.
        const bool signedIn = co_await SignInGate::shared().login();
        if (!self || !signedIn) co_return;
    }
    if (index == 2) startDetached(OVUser::shared().fetchUserInfo(), "user record refresh");
    if (index == 1) ShellCollaborators::shared().refreshFavouriteNodes();
    select(index);
}

WinMainRightLogic *WinMainTabbarViewLogic::right() {
    // The QPointer turns null when the right pane's controller is destroyed, and the registry then
    // supplies the current one.
    if (!right_) right_ = WinMainRightLogic::obtain();
    return right_;
}

void WinMainTabbarViewLogic::select(int index) {
    // Set before the jump, so that code reacting to pageChanged() already reads the new index.
    state.selectedIndex = index;
    right()->jumpToPage(index);
    refreshRail();
}

void WinMainTabbarViewLogic::toNamed(const QString &route) { Routes::toNamed(route); }

}  // namespace ov

#include "moc_win_main_tabbar_view_logic.cpp"
