#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "orvane/pages/mine/mine_page_state.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class OvConfigs;
struct UserInfoEvent;

// The Mine page's controller, one for the whole run: the user card's state, the red dots of the
// action cards and what each card does. The right pane of the main window registers it and
// starts it; the page binds to it. UI thread only.
class OVMinePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kUserUpdate = QStringLiteral("user");
    static inline const QString kCardsUpdate = QStringLiteral("cards");

    // The registered controller; a new one is registered first, and runs initial once it is
    // ready.
    static OVMinePageLogic &obtain();

    // Registers the notices controller, whose list follows the user's changes.
    explicit OVMinePageLogic(QObject *parent = nullptr);

    MinePageState &state() { return state_; }

    // Reads the flags and the user, then follows the update check and the user's changes. It
    // may run more than once: each source is followed once.
    QCoro::Task<void> initial();
    void getUserInfo();
    void getOnLineDeviceCount();

    // The card actions.
    QCoro::Task<void> toSharePage();
    QCoro::Task<void> onNavigateToAccountSetPage();
    void vpnSetting();
    void onSupportChat();
    // Store builds only.
    void onRateUs();
    void community();
    void onCopyId();
    QCoro::Task<void> onNavigateLoginPage();
    QCoro::Task<void> onNavigateBindEmailPage();

    // The store's review card shows in store builds only; tests turn it on.
    bool showsRateUs() const { return storeBuild_; }
    void setStoreBuild(bool storeBuild) { storeBuild_ = storeBuild; }
    // The store's review page (store builds); empty: Rate Us opens nothing.
    void setStoreReviewLink(const QString &link) { storeReviewLink_ = link; }
    // Where the community flag is kept; the process's own by default.
    void setConfigs(OvConfigs *configs) { configs_ = configs; }

private:
    void onUserInfoChanged(const UserInfoEvent &event);
    void setNeedUpgrade(bool value);

    MinePageState state_;
    EventSubscription userInfoSubscription_;
    bool followsUpgrades_ = false;
    bool storeBuild_;
    QString storeReviewLink_;
    OvConfigs *configs_;
};

}  // namespace ov
