#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "orvane/net_req/ov_user_info.h"

namespace ov {

// What the home controller needs of the rest of the application. The application wires the
// real services; tests pass fakes.
struct HomeServices {
    // False only when the platform reports no connection of any kind.
    std::function<bool()> networkAvailable;
    // The signed-in user's token is present and not empty.
    std::function<bool()> signedIn;
    // Opens the sign-in sheet without waiting for it.
    std::function<void()> openSignIn;
    std::function<std::optional<OVUserInfo>()> userInfo;
    std::function<QCoro::Task<QString>()> deviceId;
    // {"deviceInfo", "deviceType", "systemVersion"}
    std::function<QCoro::Task<QVariantMap>()> deviceInfo;
    std::function<std::optional<QString>(const QString &deviceId)> deviceDiyName;
    // Connects; false when the tunnel did not come up. May raise.
    std::function<QCoro::Task<bool>()> startVPN;
    // Disconnects; completes when the tunnel is down.
    std::function<QCoro::Task<void>()> closeVPN;
    // Tells the service this device went "on" or "off". Never raises.
    std::function<QCoro::Task<void>(const QString &operation)> report;
    // Reloads the node list in the background.
    std::function<void()> reloadNodes;
    std::function<void(const QString &message)> toast;
    // Shows the device-limit alert with the account's allowed device count.
    std::function<void(qint64 allowed)> showDeviceLimit;
    // Runs `fire` once after `delay`, also when nobody keeps a handle.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)> schedule;
    // Mirrors the connected flag into the node manager and redraws its views.
    std::function<void(bool connected)> setManagerConnected;
    // The user asked to connect when the application starts.
    std::function<bool()> connectOnStart;
    // A core is already running (started before this run).
    std::function<QCoro::Task<bool>()> coreRunning;
    // Milliseconds since the epoch.
    std::function<qint64()> nowMs;
};

}  // namespace ov
