/*
 * Keeps the process's VpnLifecycle in a replaceable slot and implements the basic one. init() puts
 * handleHostCall() on the host channel; a terminate call then goes through VpnLifecycle::shared(),
 * so an installed replacement does the quitting. The basic exit asks for the disconnect, waits,
 * clears the flag and only then tells the host to exit.
 */
#include "orvane/app/basic_vpn_lifecycle.h"

#include "engine/clock.h"
#include "orvane/generated/s.h"
#include "orvane/app/app_window.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/or_vane_channel.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

namespace {

std::unique_ptr<VpnLifecycle> &instance() {
    static std::unique_ptr<VpnLifecycle> shared = std::make_unique<BasicVpnLifecycle>();
    return shared;
}

// Holds its own copy of `result`, as the handler has returned by the time the exit is done and the
// host gets its answer.
QCoro::Task<void> answerTerminate(engine::MethodResult result) {
    co_await VpnLifecycle::shared().ovExitApp();
    result.success(true);
}

void handleHostCall(const engine::MethodCall &call, const engine::MethodResult &result) {
    if (call.method == QLatin1String("applicationShouldTerminate")) {
        startDetached(answerTerminate(result), "quit on the host's request");
        // answerTerminate() replies later; falling through would answer the same call twice.
        return;
    }
    if (call.method == QLatin1String("applicationShouldHandleReopen")) {
        if (engine::WindowManager *window = AppWindow::manager()) {
            window->show();
            window->focus();
        }
    }
    // Other methods, known or not, get an empty success, so the host is not left waiting.
    result.success();
}

}  // namespace

VpnLifecycle &VpnLifecycle::shared() { return *instance(); }

std::unique_ptr<VpnLifecycle> VpnLifecycle::replaceShared(std::unique_ptr<VpnLifecycle> lifecycle) {
    std::unique_ptr<VpnLifecycle> previous = std::move(instance());
    // Null brings back the basic lifecycle, because shared() dereferences the slot unchecked.
    instance() = lifecycle ? std::move(lifecycle) : std::make_unique<BasicVpnLifecycle>();
    return previous;
}

QCoro::Task<void> BasicVpnLifecycle::init() {
    if (std::optional<engine::MethodChannel> channel = OrVaneChannel::shared()) {
        channel->setMethodCallHandler(&handleHostCall);
    }
    co_return;
}

bool BasicVpnLifecycle::isSystemProxy() const { return prefs::connected.value(); }

QCoro::Task<void> BasicVpnLifecycle::setIsSystemProxy(bool connected) {
    co_await prefs::connected.set(connected);
}

QCoro::Task<void> BasicVpnLifecycle::ovExitApp() {
    if (isSystemProxy()) {
        OVLoading::show(S::current().exiting_please_wait());
        EventBus::shared().fire(EventKeys::kvpnShouldCloseNotificationKey);
        auto waiting = Clock::shared().sleep(exitWait_);
        // Waits the full time, 2000 ms by default: the event brings back no word that the
        // disconnect is done.
        co_await waiting;
        OVLoading::dismiss();
    }
    // A flag left on would show the next start as connected.
    co_await setIsSystemProxy(false);
    if (std::optional<engine::MethodChannel> channel = OrVaneChannel::shared()) {
        // Comes last, after the cleared flag has been awaited, since the host may end the process
        // on it.
        channel->invokeMethod(QStringLiteral("exitApp"));
    }
}

}  // namespace ov
