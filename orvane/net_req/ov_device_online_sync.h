#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "orvane/net_req/ov_base_response.h"

namespace ov {

class ConnectivityMonitor;
class OneShotTimer;

// Tells the service each time this device's VPN connection comes up ("on") or goes down
// ("off"). The operation is stored before it is sent and removed once a reply came, retried
// after 3, 8, 15 and 30 s while the service cannot be reached, and sent again at the next start
// and when the network comes back. Only the newest operation is ever sent. UI thread only. A
// QObject so that its coroutines can tell when it is gone.
class OVDeviceOnlineSync : public QObject {
public:
    using Operation = QString;  // "on" or "off"
    // Sends one operation; the envelope of the reply, or raises when no reply came.
    using Sender = std::function<QCoro::Task<OVBaseResponse>(Operation operation)>;

    static constexpr std::array<std::chrono::seconds, 4> kRetryDelays{
        std::chrono::seconds(3), std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(30)};

    // The process's one report; it outlives every call.
    static OVDeviceOnlineSync &shared();
    // A separate one (tests).
    OVDeviceOnlineSync();
    ~OVDeviceOnlineSync();

    OVDeviceOnlineSync(const OVDeviceOnlineSync &) = delete;
    OVDeviceOnlineSync &operator=(const OVDeviceOnlineSync &) = delete;

    // Collaborators: the service's on/off request (OVAllReq's by default), whether someone is
    // signed in (the user record by default), the retry timer (one on the shared clock by default)
    // and the connectivity source (the kernel's link notices by default).
    void setSender(Sender sender) { sender_ = std::move(sender); }
    void setSignedIn(std::function<bool()> signedIn) { signedIn_ = std::move(signedIn); }
    void setTimer(std::unique_ptr<OneShotTimer> timer);
    void setConnectivity(std::unique_ptr<ConnectivityMonitor> connectivity);

    // Supersedes any earlier operation: stores `operation` and sends it. The envelope when a
    // reply came; none when nobody is signed in or the attempt failed (a retry is then due).
    QCoro::Task<std::optional<OVBaseResponse>> report(Operation operation);
    // Sends the stored operation, if any, starting its retries afresh.
    QCoro::Task<void> resumePending();
    // Resumes whenever the network comes back; subscribes once.
    void startListening();

    // The number of retries scheduled for the current operation (0 to 4).
    int retryIndex() const { return retryIndex_; }

private:
    QCoro::Task<std::optional<OVBaseResponse>> attempt(Operation operation);
    void scheduleRetry(const Operation &operation);
    bool isSignedIn() const;

    Sender sender_;
    std::function<bool()> signedIn_;
    std::unique_ptr<OneShotTimer> timer_;
    std::unique_ptr<ConnectivityMonitor> connectivity_;
    int retryIndex_ = 0;
    bool listening_ = false;
};

}  // namespace ov
