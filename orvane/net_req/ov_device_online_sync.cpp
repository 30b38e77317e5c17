/*
 * Keeps the newest on/off operation in prefs::pendingDeviceOnOff and sends it until a reply
 * arrives. report() and resumePending() stop the timer, reset the retry index and go through
 * attempt(), which clears the stored value after a reply or calls scheduleRetry() after a failure.
 * Retries and the clean-up first compare their own operation with the stored one, so a late older
 * attempt leaves a newer operation alone.
 */
#include "orvane/net_req/ov_device_online_sync.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/link_connectivity_monitor.h"
#include "engine/clock.h"
#include "orvane/utils/log.h"
#include "engine/one_shot_timer.h"
#include "orvane/utils/prefs.h"

namespace ov {

OVDeviceOnlineSync &OVDeviceOnlineSync::shared() {
    static OVDeviceOnlineSync sync;
    return sync;
}

OVDeviceOnlineSync::OVDeviceOnlineSync()
    : sender_([](Operation operation) {
          return operation == QLatin1String("on") ? OVAllReq::ovSwitchOn() : OVAllReq::ovSwitchOff();
      }),
      // A process-wide service: its timer takes the clock shared when a retry is due.
      timer_(std::make_unique<ClockTimer>()),
      connectivity_(std::make_unique<LinkConnectivityMonitor>()) {}

OVDeviceOnlineSync::~OVDeviceOnlineSync() = default;

void OVDeviceOnlineSync::setTimer(std::unique_ptr<OneShotTimer> timer) { timer_ = std::move(timer); }

void OVDeviceOnlineSync::setConnectivity(std::unique_ptr<ConnectivityMonitor> connectivity) {
    connectivity_ = std::move(connectivity);
    // The old monitor was both sender and context of the connection, so the connection went with
    // it. Clearing the flag lets the next startListening() subscribe to the new monitor and start
    // it.
    listening_ = false;
}

bool OVDeviceOnlineSync::isSignedIn() const { return signedIn_ ? signedIn_() : OVUser::shared().isLoggedIn(); }

QCoro::Task<std::optional<OVBaseResponse>> OVDeviceOnlineSync::report(Operation operation) {
    // Cancelled before the write: a retry of the older operation must not slip in meanwhile.
    timer_->stop();
    retryIndex_ = 0;
    // The object may be destroyed while the write is suspended; no member may be touched
    // afterwards without this check.
    const QPointer<OVDeviceOnlineSync> self(this);
    auto storing = prefs::pendingDeviceOnOff.set(operation);
    co_await storing;
    if (!self) co_return std::nullopt;
    auto trying = attempt(operation);
    const std::optional<OVBaseResponse> response = co_await trying;
    co_return response;
}

QCoro::Task<void> OVDeviceOnlineSync::resumePending() {
    const QString pending = prefs::pendingDeviceOnOff.value();
    // An empty value means nothing is waiting, so a running timer and the retry index are left as
    // they are.
    if (pending.isEmpty()) co_return;
    timer_->stop();
    retryIndex_ = 0;
    auto trying = attempt(pending);
    co_await trying;
}

void OVDeviceOnlineSync::startListening() {
    if (listening_ || !connectivity_) return;
    listening_ = true;
    QObject::connect(connectivity_.get(), &ConnectivityMonitor::changed, connectivity_.get(), [this](const QStringList &kinds) {
        // An empty list counts as not connected, since any_of finds nothing in it.
        const bool connected =
            std::any_of(kinds.begin(), kinds.end(), [](const QString &k) { return k != ConnectivityMonitor::kNone; });
        if (connected) startDetached(resumePending(), "device on/off resume");
    });
    connectivity_->start();
}

QCoro::Task<std::optional<OVBaseResponse>> OVDeviceOnlineSync::attempt(Operation operation) {
    // Signed out: it stays pending for the first resume after a sign-in.
    if (!isSignedIn()) co_return std::nullopt;
    const QPointer<OVDeviceOnlineSync> self(this);
    // Stays empty when the sender throws; that is how a failure is told from a reply below.
    std::optional<OVBaseResponse> response;
    try {
        auto sending = sender_(operation);
        response = co_await sending;
    } catch (const std::exception &error) {
        qCDebug(lcNet) << "device on/off" << operation << "failed:" << error.what();
    } catch (...) {
        qCDebug(lcNet) << "device on/off" << operation << "failed";
    }
    if (!self) co_return response;
    // Only a missing reply is retried. An envelope with a failure code ends the pending operation
    // as well, because success() is not asked here.
    if (!response) {
        scheduleRetry(operation);
        co_return std::nullopt;
    }
    // A newer operation stored meanwhile stays.
    if (prefs::pendingDeviceOnOff.value() == operation) {
        auto removing = prefs::pendingDeviceOnOff.reset();
        co_await removing;
    }
    co_return response;
}

void OVDeviceOnlineSync::scheduleRetry(const Operation &operation) {
    // A failure that ends after a newer operation was reported must not take that one's timer.
    if (prefs::pendingDeviceOnOff.value() != operation) return;
    // After the last retry it waits for the next resume.
    if (retryIndex_ >= int(kRetryDelays.size())) return;
    // Indexes 0, 1, 2 and 3 give waits of 3, 8, 15 and 30 s. The index is then 4, and the check
    // above ends the series until report() or resumePending() sets it back to 0.
    const std::chrono::seconds delay = kRetryDelays[size_t(retryIndex_++)];
    timer_->start(delay, [this, operation] {
        // The stored operation may have been cleared or replaced during the delay; the retry then
        // sends nothing.
        if (prefs::pendingDeviceOnOff.value() == operation)
            startDetached(attempt(operation), "device on/off retry");
    });
}

}  // namespace ov
