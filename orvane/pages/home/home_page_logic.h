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

namespace ov {

// The home page controller: turns requests to connect or disconnect into VPN service calls
// while keeping the home page's visible connection state, reports this device's on/off state,
// and keeps this device's record while connected. One per run. UI thread only.
class HomePageLogic : public OVLogic {
    Q_OBJECT
public:
    static inline const QString kFirstInHomeKey = QStringLiteral("first_in_home");
    static inline const QString kOpenTimeKey = QStringLiteral("keyVPNOpenTime");
    static inline const QString kCloseTimeKey = QStringLiteral("keyVPNCloseTime");
    static inline const QString kSystemProxyKey = QStringLiteral("system_proxy");
    static constexpr std::chrono::milliseconds kReportDelay{5000};
    static constexpr qint64 kNodeRefreshGapMs = 300000;

    explicit HomePageLogic(HomeServices services, QObject *parent = nullptr);

    HomePageState &state() { return state_; }
    bool firstInHome() const { return firstInHome_; }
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

    // Reacts to language changes, connects when the user asked for that at start and takes a
    // core that already runs as connected.
    QCoro::Task<void> onReady();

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
    void refreshNodesAfter(const QString &key);
    QCoro::Task<void> closeRequested();
    void languageChanged();
    QCoro::Task<bool> checkConnectAllowed();

    HomeServices services_;
    HomePageState state_;
    EventSubscription subscription_;
    EventSubscription languageSubscription_;
    bool firstInHome_ = true;
    bool busy_ = false;
};

}  // namespace ov
