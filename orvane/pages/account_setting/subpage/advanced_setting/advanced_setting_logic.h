#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_logic.h"
#include "orvane/utils/ov_logic.h"
#include "orvane/utils/prefs.h"

namespace ov {

// The VPN Settings page's switches, filled from the engine when the controller is made.
struct AdvancedSettingState {
    bool ipv6 = prefs::ipv6.defaultValue();
    bool fakeIp = prefs::fakeIp.defaultValue();
};

// What cache clearing needs from outside the page; tests replace the parts.
struct CacheClearingCollaborators {
    std::function<QCoro::Task<void>()> closeVPN;       // disconnects
    std::function<std::optional<QString>()> workingDir;  // the core's working directory
    std::chrono::milliseconds afterDisconnect{2000};   // the core lets go of its files

    // The VPN service's and the engine layer's, until replaced.
    static CacheClearingCollaborators &shared();
};

// The VPN Settings page's controller: IPv6 and FakeIP switches, the dedicated-line subtitle,
// and clearing the engine's cached rule sets and node list. Views follow every update. UI
// thread only.
class AdvancedSettingLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kNodesPath = QStringLiteral("/app/customer/ovgetNodesgs");

    explicit AdvancedSettingLogic(QObject *parent = nullptr);

    AdvancedSettingState &state() { return state_; }
    const QString &detourSubtitle() const { return detourSubtitle_; }
    void setDetourSubtitle(const QString &subtitle) { detourSubtitle_ = subtitle; }
    // The forwarding page's controller this one registered or found.
    DetourSettingLogic *detour() const { return detour_; }

    void onReady();
    // IPv6: on after the confirmation alert, off at once.
    void switchIpv6Mode();
    // Flips FakeIP (not IPv6), stores it and rebuilds the configuration.
    void switchIpv6Enable();
    // Asks for confirmation, then clears.
    void confirmClearCache();
    // Disconnects, deletes the cached rule sets, restores the bundled ones and takes a fresh
    // node list; a failure ends in an alert that offers to re-test the service endpoints, with
    // what was already deleted gone and the cached node list kept. A node list that comes after
    // the session it was asked for ended ends the clearing without a word.
    QCoro::Task<void> clearCache();

private:
    void applyIpv6(bool value);
    void showClearError(const QString &message);

    AdvancedSettingState state_;
    QString detourSubtitle_;
    QPointer<DetourSettingLogic> detour_;
};

}  // namespace ov
