#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "orvane/utils/ov_logic.h"

class QTimer;

namespace ov {

// What the Setting page shows; the values at construction are the page's until onReady fills
// them from the engine, the host and the update service.
struct VPNSettingPageState {
    bool backCNMode = true;
    bool btMode = false;
    bool closeAllConnections = true;
    bool ipv6 = true;
    bool showBootOption = false;
    bool launchAtStartup = false;
    bool connectAfterStart = false;
    QString versionText;
    bool needUpdate = false;
    bool awaysOn = false;
    bool blockAds = false;
};

// The hidden entry's timings: the hold before the count starts and the tick of the count.
struct VPNSettingHoldTimings {
    std::optional<std::chrono::milliseconds> holdDelay;  // the platform's press-and-hold interval when none
    std::chrono::milliseconds tick{1000};

    static VPNSettingHoldTimings &shared();
    std::chrono::milliseconds effectiveHoldDelay() const;
};

// The Setting page's controller: the VPN switches, the language, theme and update rows, and the
// held square that opens the function-setting page. Views rebuild on "list". UI thread only.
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
    void onTick();

    VPNSettingPageState state_;
    QTimer *holdTimer_;
    int ticks_ = 0;
};

}  // namespace ov
