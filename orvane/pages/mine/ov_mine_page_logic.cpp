/*
 * Holds the Mine page's state and turns outside changes into updates the page listens for.
 * obtain() registers the controller and queues initial(), which reads the flags and the user and
 * then subscribes; from there upgrade and user events write into state_ first and call update()
 * after, because the listeners rebuild from that state. Card actions mostly open routes;
 * community() also changes what the page shows.
 */
#include "orvane/pages/mine/ov_mine_page_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_configs.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/pages/device_manage/online_device_count.h"
#include "orvane/pages/passport/ov_passport.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/ov_events_util.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/url_opener.h"
#include "orvane/widgets/ov_loading.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

// initial() is queued on the event loop instead of called here, so the caller gets the controller
// first and can still configure it, for example through setConfigs().
OVMinePageLogic &OVMinePageLogic::obtain() {
    ControllerRegistry &registry = ControllerRegistry::shared();
    if (OVMinePageLogic *found = registry.find<OVMinePageLogic>()) return *found;
    OVMinePageLogic *logic = registry.put(std::make_unique<OVMinePageLogic>());
    QPointer<OVMinePageLogic> ready(logic);
    QTimer::singleShot(0, logic, [ready] {
        if (ready) startDetached(ready->initial(), "Mine page start");
    });
    return *logic;
}

OVMinePageLogic::OVMinePageLogic(QObject *parent)
    : OVLogic(parent), storeBuild_(OVCommonUtils::isReviewStorePackage()), configs_(&OvConfigs::shared()) {
    ShellCollaborators::shared().registerNotices();
}

QCoro::Task<void> OVMinePageLogic::initial() {
    QPointer<OVMinePageLogic> self(this);
    OvConfigs *configs = configs_;
    const bool newCommunity = co_await configs->getNewCommunity();
    // The controller may have been destroyed during the await, so this test must stand before the
    // next use of a member.
    if (!self) co_return;
    state_.newCommunity = newCommunity;

    ShellCollaborators &shell = ShellCollaborators::shared();
    state_.needUpgrade = shell.needUpgrade();
    // The flag keeps a second run from adding the listener again.
    if (!followsUpgrades_) {
        followsUpgrades_ = true;
        shell.addUpgradeListener(this, [this] { setNeedUpgrade(ShellCollaborators::shared().needUpgrade()); });
    }

    state_.nowVersion = OVReqUtils::packageVersion();
    // True only for a rating of this very version; after an update it is false until the new one
    // is rated.
    state_.isRate = state_.nowVersion == prefs::ratedVersion.value();
    getUserInfo();
    // A second start replaces the first subscription rather than adding one.
    userInfoSubscription_ = OVEventsUtil::onUserInfoChanged([this](const UserInfoEvent &event) { onUserInfoChanged(event); });
    update({kUserUpdate, kCardsUpdate});
}

void OVMinePageLogic::getUserInfo() {
    const OVUser &user = OVUser::shared();
    state_.isLoggedIn = user.isLoggedIn();
    state_.isGuest = user.isTourists();
    if (state_.isLoggedIn && user.userInfo()) state_.userInfo = *user.userInfo();
    update({kUserUpdate});
}

// An event that says signed in but carries no record is treated like a sign-out for userInfo: the
// record is emptied. getOnLineDeviceCount() must follow the assignment, as it counts from
// state_.userInfo.
void OVMinePageLogic::onUserInfoChanged(const UserInfoEvent &event) {
    state_.isLoggedIn = event.isLoggedIn;
    state_.isGuest = event.isTourists;
    if (event.isLoggedIn && event.userInfo) {
        state_.userInfo = *event.userInfo;
        startDetached(ShellCollaborators::shared().getNotices(), "notices after a user change");
        getOnLineDeviceCount();
    } else {
        state_.userInfo = OVUserInfo{};
    }
    update({kUserUpdate});
}

void OVMinePageLogic::getOnLineDeviceCount() {
    state_.onLineDeviceCount = OnlineDeviceCount::of(state_.userInfo, OnlineDeviceCount::localDevice());
}

void OVMinePageLogic::setNeedUpgrade(bool value) {
    // An unchanged value ends here and spares the cards a rebuild.
    if (state_.needUpgrade == value) return;
    state_.needUpgrade = value;
    update({kCardsUpdate});
}

QCoro::Task<void> OVMinePageLogic::toSharePage() {
    QPointer<OVMinePageLogic> self(this);
    const bool signedIn = co_await OVPassport::shared().login();
    if (!self || !signedIn) co_return;
    // The reward activity has no page of its own: it opens the referral page too.
    Routes::toNamed(Routes::share);
}

QCoro::Task<void> OVMinePageLogic::onNavigateToAccountSetPage() {
    co_await Routes::authToNamed(Routes::accountSetting);
}

void OVMinePageLogic::vpnSetting() { Routes::toNamed(Routes::vpnSetting); }

void OVMinePageLogic::onSupportChat() {
    OVLoadingTicket loading;
    const OVUser &user = OVUser::shared();
    const QString userName = user.userInfo() ? user.userInfo()->userName.value_or(QString()) : QString();
    OVCommonUtils::ovSupportChat(user.isLoggedIn(), userName, user, OVReqUtils::webList(),
                                 OVLanguageUtils::shared().currentLanguage());
}

void OVMinePageLogic::onRateUs() {
    if (!storeBuild_ || storeReviewLink_.isEmpty()) return;
    UrlOpener::openOrCopy(QUrl(storeReviewLink_));
}

// The flag is cleared at the first visit, which turns the row's dot off; later visits just open
// the page and write nothing.
void OVMinePageLogic::community() {
    Routes::toNamed(Routes::community);
    if (!state_.newCommunity) return;
    state_.newCommunity = false;
    configs_->newCommunity();
    update({kCardsUpdate});
}

void OVMinePageLogic::onCopyId() {
    // Without a name nothing is copied and no toast appears.
    if (!state_.userInfo.userName) return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(*state_.userInfo.userName);
    OVToast::show(S::current().copied());
}

QCoro::Task<void> OVMinePageLogic::onNavigateLoginPage() { co_await OVPassport::shared().login(); }

QCoro::Task<void> OVMinePageLogic::onNavigateBindEmailPage() {
    // Guests go to the passport flow, matching the register link the user card shows them; others
    // go to the e-mail page.
    if (state_.isGuest) {
        co_await OVPassport::shared().login(true, false);
        co_return;
    }
    Routes::toNamed(Routes::bindEmail);
}

}  // namespace ov

#include "moc_ov_mine_page_logic.cpp"
