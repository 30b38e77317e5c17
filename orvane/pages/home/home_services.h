#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "orvane/net_req/ov_pop_notice_model.h"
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
    // Mirrors the connected flag into the node manager and redraws its views.
    std::function<void(bool connected)> setManagerConnected;
    // The user asked to connect when the application starts.
    std::function<bool()> connectOnStart;
    // A core is already running (started before this run).
    std::function<QCoro::Task<bool>()> coreRunning;

    // The update check of start-up (silent); completes when its dialog, if any, is closed.
    std::function<QCoro::Task<void>()> checkUpgrade;
    // Refreshes the signed-in user's record in the background.
    std::function<void()> fetchUserInfo;
    // Reloads the node list in the new language, regroups it and renames the current node.
    std::function<QCoro::Task<void>()> renameNodesForLanguage;
    // The Home tab is the selected one (always so on the desktop).
    std::function<bool()> homeTabSelected;

    // The pop-up notice; none when the service has none or the request failed.
    std::function<QCoro::Task<std::optional<OVPopNoticeModel>>()> popNotice;
    // The urgent notice line; none when the request failed.
    std::function<QCoro::Task<std::optional<QString>>()> urgentNotice;
    // Shows the notice picture in a dialog. `onTap` runs after a tap on the picture closed it;
    // `onClosed` runs once whenever the dialog closes, whatever closed it.
    std::function<void(const OVPopNoticeModel &notice, std::function<void()> onTap, std::function<void()> onClosed)>
        showNotice;
    // Opens a notice's target (a web page or a place of the application).
    std::function<void(const QString &target)> openNoticeTarget;
};

}  // namespace ov
