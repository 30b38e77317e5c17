#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "orvane/pages/node_list/global_switch_confirm.h"
#include "orvane/vpn_serve/outbound_delay_item.h"

namespace ov {

// What the node-list controller needs of the rest of the application: the session, the
// engine, the home controller, the main window and the dialogs. standard() wires the real
// ones; tests pass fakes. UI thread only.
struct NodeListServices {
    // A user is signed in (the session token is present and not empty).
    std::function<bool()> signedIn;
    // Opens the sign-in sheet without waiting for it.
    std::function<void()> openSignIn;
    std::function<void(const QString &message)> toast;
    // Applies the current node and mode to the running core; false when it cannot be reached.
    std::function<QCoro::Task<bool>()> switchModeAndNode;
    // Latencies of these outbound names, in batches; a failed test counts as 5000. None when a
    // newer test run superseded this one.
    std::function<QCoro::Task<std::optional<QList<OutboundDelayItem>>>(QStringList names)> testAllProxies;
    // Tells the service the user switched to this node.
    std::function<QCoro::Task<void>(QString nodeIp)> reportNodeSwitch;
    // The home page's connect switch is on.
    std::function<bool()> homeSwitchedOn;
    // Connects with the current node through the home controller.
    std::function<QCoro::Task<void>()> switchOn;
    // Selects the main window's Home tab.
    std::function<void()> showHomeTab;
    // A store build: the host is told whether the smart node is chosen.
    std::function<bool()> storeBuild;
    std::function<void(bool smart)> setIsSmartNode;
    // The engine's mainland-China access setting is on.
    std::function<bool()> backCNModeEnabled;
    // Asks before switching to global proxy.
    std::function<QCoro::Task<GlobalSwitchAnswer>()> confirmGlobal;
    // Opens the support page behind the loading box.
    std::function<QCoro::Task<void>()> contactCustomer;
    // Asks the host whether the VPN service runs; `onAnswer` runs only if it answers with a truth
    // (this host never does), so nothing waits on it.
    std::function<void(std::function<void(bool running)> onAnswer)> checkServiceRunning;

    static NodeListServices standard();
};

}  // namespace ov
