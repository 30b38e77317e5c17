#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/pages/home/home_page_state.h"
#include "orvane/pages/home/home_services.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/utils/prefs.h"

namespace ov {

// The home page controller: turns requests to connect or disconnect into VPN service calls
// while keeping the home page's visible connection state, reports this device's on/off state,
// and keeps this device's record while connected. One per run. UI thread only.
class HomePageLogic : public OVLogic {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReportDelay{5000};
    static constexpr std::chrono::milliseconds kNodeRefreshGap{300000};

    explicit HomePageLogic(HomeServices services, QObject *parent = nullptr);

    // The registered controller. The first call registers the mobile tab controller (and with it
    // VPNManager), the node-list controller and then a home controller on the application's
    // services; onInit runs at once and onReady one event-loop turn later.
    static HomePageLogic *obtain();

    HomePageState &state() { return state_; }
    bool firstInHome() const { return firstInHome_; }
    // The pop-up notice last fetched.
    const std::optional<OVPopNoticeModel> &lastPopNotice() const { return lastPopNotice_; }
    // A connect or disconnect is running; further requests are ignored until it ends.
    bool isBusy() const { return busy_; }

    // Reads "first_in_home" and subscribes to the bus.
    void onInit();

    // The connect toggle moved to `on` by a tap or drag. Ignored while connecting, disconnecting
    // or while a request still runs; returns whether it was taken.
    bool toggle(bool on);

    QCoro::Task<void> switchOn();
    QCoro::Task<void> switchOff(bool callOff = true);
    QCoro::Task<void> addLocalDevice();
    void deleteLocalDevice();

    // Fetches the notices, checks for an update, then reacts to language changes, stops a core
    // that an earlier run left running and connects when the user asked for that at start.
    QCoro::Task<void> onReady();

    // For a signed-in user on the Home tab: the pop-up notice, then the urgent notice. Signed
    // out, the urgent notice bar goes.
    QCoro::Task<void> userInfoStep();
    // Shows the pop-up notice when its interval has passed since it was last shown.
    QCoro::Task<void> globalNoticePop();
    // Shows `notice` unless a pop-up of the home page is open already.
    void popWin(const OVPopNoticeModel &notice);
    // Shows the urgent notice bar with the service's text, or hides it.
    QCoro::Task<void> homeUrgentNotice();
    // Takes the urgent-notice bar away, when it shows.
    void hideUrgentNotice();
    static Pref<qint64> noticeShownAt(qint64 noticeId);

    // True when the account's device list is not empty, lacks this device and the account
    // already has as many online devices as it may (absent counts are 0).
    static bool deviceLimitReached(const std::optional<OVUserInfo> &info, const QString &deviceId);

private:
    void setPhase(ConnectPhase phase, std::optional<bool> switchState = std::nullopt);
    void onEvent(const QString &event);
    void applyStoredStatus();
    void scheduleOnReport();
    QCoro::Task<void> onReport();
    void offFollowUp();
    void refreshNodesAfter(const Pref<qint64> &lastReload);
    QCoro::Task<void> closeRequested();
    QCoro::Task<void> languageChanged();
    QCoro::Task<void> settleCoreState();
    QCoro::Task<bool> checkConnectAllowed();

    HomeServices services_;
    HomePageState state_;
    EventSubscription subscription_;
    EventSubscription languageSubscription_;
    bool firstInHome_ = true;
    std::optional<OVPopNoticeModel> lastPopNotice_;
    bool busy_ = false;
};

}  // namespace ov
