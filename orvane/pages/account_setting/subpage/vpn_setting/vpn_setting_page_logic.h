#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "engine/clock.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/utils/prefs.h"

namespace ov {

// What the Setting page shows. The switches start as the preferences' defaults; the controller
// fills them from the engine when it is made, so the first frame already shows the stored values,
// and onReady adds what the host and the update service tell.
struct VPNSettingPageState {
    bool backCNMode = prefs::backCNMode.defaultValue();
    bool btMode = prefs::btMode.defaultValue();
    bool closeAllConnections = prefs::closeAllConnections.defaultValue();
    bool ipv6 = prefs::ipv6.defaultValue();
    bool showBootOption = false;
    bool launchAtStartup = prefs::launchAtLogin.defaultValue();
    bool connectAfterStart = prefs::connectWhenAppStarts.defaultValue();
    QString versionText;
    bool needUpdate = false;
    bool awaysOn = prefs::alwaysOn.defaultValue();
    bool blockAds = prefs::blockAds.defaultValue();
};

// The hidden entry's timings: the hold before the count starts and the tick of the count.
struct VPNSettingHoldTimings {
    std::optional<std::chrono::milliseconds> holdDelay;  // the platform's press-and-hold interval when none
    std::chrono::milliseconds tick{1000};

    static VPNSettingHoldTimings &shared();
    std::chrono::milliseconds effectiveHoldDelay() const;
};

// The Setting page's controller: the VPN switches, the language, theme and update rows, and the
// held square that opens the function-setting page. Views update on "list". UI thread only.
class VPNSettingPageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");
    static constexpr int kTicksToDebugPage = 3;

    explicit VPNSettingPageLogic(QObject *parent = nullptr);

    VPNSettingPageState &state() { return state_; }

    QCoro::Task<void> onReady();
    QCoro::Task<void> switchBackCNMode();
    QCoro::Task<void> switchBootEnable();
    void switchAwaysOn();
    void switchBlockads();
    void switchCloseAllConnections();
    QCoro::Task<void> switchBtMode();
    QCoro::Task<void> onCheckUpgrade();
    // The held square: the count of 1 s ticks starts; the third opens the function-setting page.
    void onLongPressStart();
    void onLongPressEnd();
    void toDebugPage();
    int tickCount() const { return ticks_; }

    // The display name of the current language; empty when it has none.
    static QString languageSubtitle();
    static QString subtitleForCurrentTheme();
    static QString backCNTitleText();
    static QString backCNHelpText();

private:
    // The switches the engine keeps.
    void readEngineSwitches();
    void tickLater();
    void onTick();

    VPNSettingPageState state_;
    ClockTimer holdTimer_;
    int ticks_ = 0;
};

}  // namespace ov
