/*
 * Drives the connection of the home page through its phases and fetches the notices shown there.
 * Requests come from the toggle, from bus events and from start-up; they run as coroutines over
 * the injected services and report through setPhase(), which changes the state and notifies the
 * listeners. busy_ is the shared guard that keeps a second connect or disconnect out while one is
 * waiting. The object can be destroyed during a wait, so a QPointer is checked before members are
 * used again. obtain() fixes the start order: registration, onInit(), then onReady() from the
 * event loop.
 */
#include "home_page_logic.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <limits>

#include "orvane/generated/s.h"
#include "orvane/pages/home/app_home_services.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "engine/clock.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/pages/main_tab_view/main_tab_view_page.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/log.h"
#include "orvane/utils/prefs.h"

namespace ov {

// Some services are optional and tested before use. Others, such as signedIn, startVPN, closeVPN,
// report and reloadNodes, are called without a test and have to be set.
HomePageLogic::HomePageLogic(HomeServices services, QObject *parent)
    : OVLogic(parent), services_(std::move(services)) {}

HomePageLogic *HomePageLogic::obtain() {
    ControllerRegistry &registry = ControllerRegistry::shared();
    // A later call gets the registered object back and does not run the start-up again.
    if (auto *found = registry.find<HomePageLogic>()) return found;
    MainTabViewLogic::obtain();
    NodeListLogic::shared();
    auto *made = registry.put(std::make_unique<HomePageLogic>(appHomeServices()));
    // Runs after put(), so a lookup made from here on finds this object instead of making a second
    // one.
    made->onInit();
    QPointer<HomePageLogic> ready(made);
    // A zero timer fires once control is back in the event loop, so the caller has its pointer
    // before the start-up coroutine runs.
    QTimer::singleShot(0, made, [ready] {
        if (ready) startDetached(ready->onReady(), "home start-up");
    });
    return made;
}

void HomePageLogic::onInit() {
    // Read before it is cleared: the member stays true for this whole run although the stored flag
    // is already being set to false.
    firstInHome_ = prefs::firstInHome.value();
    if (firstInHome_) startDetached(prefs::firstInHome.set(false), "first_in_home");
    subscription_ = EventBus::shared().listen([this](const QString &event) { onEvent(event); });
}

QCoro::Task<void> HomePageLogic::onReady() {
    QPointer<HomePageLogic> self(this);
    // Not waited for, so an update dialog that stays open does not hold back the notices. The
    // steps below do wait for it.
    startDetached(userInfoStep(), "home notices");
    if (services_.checkUpgrade) {
        // Waits while an update dialog is open: for good when the update is forced.
        try {
            co_await services_.checkUpgrade();
        } catch (...) {
            // A failed silent check changes nothing here.
        }
        if (!self) co_return;
    }
    languageSubscription_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) startDetached(languageChanged(), "language change");
    });
    // Has to finish before the auto-connect: it may close a core left running, and a connect begun
    // meanwhile would be turned away by busy_.
    co_await settleCoreState();
    if (!self) co_return;
    // Goes past toggle(), so the switch is still off while this connect runs; switchOn() tells
    // from that whether a second attempt is allowed.
    if (services_.connectOnStart && services_.connectOnStart()) startDetached(switchOn(), "auto-connect");
}

QCoro::Task<void> HomePageLogic::settleCoreState() {
    // Only a core this run did not start: the user may have connected meanwhile.
    const auto untouched = [this] { return !busy_ && state_.phase() == ConnectPhase::disconnected; };
    if (!services_.coreRunning || !untouched()) co_return;
    QPointer<HomePageLogic> self(this);
    const bool running = co_await services_.coreRunning();
    // Tested again because a connect may have begun during the wait; the running core would then
    // be this run's own and must not be stopped.
    if (!self || !running || !untouched()) co_return;
    // A core left by an earlier run: this run knows neither its controller's secret nor whether
    // the system DNS went onto its tunnel, so it cannot be shown as a connection. It is stopped
    // the way a disconnect stops one (the DNS reverted, the flag stored false).
    busy_ = true;
    try {
        co_await services_.closeVPN();
    } catch (...) {
        qCDebug(lcConnect) << "stopping the core of an earlier run failed";
    }
    if (!self) co_return;
    // The phase is disconnected already; the call puts the switch to off as well and notifies,
    // whether or not the close succeeded.
    setPhase(ConnectPhase::disconnected, false);
    busy_ = false;
}

QCoro::Task<void> HomePageLogic::languageChanged() {
    QPointer<HomePageLogic> self(this);
    // The text follows the phase; the phase itself settles to where the toggle stands.
    setPhase(state_.switchState() ? ConnectPhase::connected : ConnectPhase::disconnected);
    if (services_.renameNodesForLanguage) {
        try {
            co_await services_.renameNodesForLanguage();
        } catch (...) {
            qCDebug(lcNet) << "node list in the new language failed";
        }
        if (!self) co_return;
    }
    // Reached also when the renaming failed, so the notices do not depend on the node list.
    startDetached(userInfoStep(), "home notices");
}

QCoro::Task<void> HomePageLogic::userInfoStep() {
    // The urgent notice is the signed-in user's: it goes with the session.
    if (!services_.signedIn()) {
        hideUrgentNotice();
        co_return;
    }
    // With no such service set, the home tab counts as selected.
    if (services_.homeTabSelected && !services_.homeTabSelected()) co_return;
    QPointer<HomePageLogic> self(this);
    co_await globalNoticePop();
    if (!self) co_return;
    co_await homeUrgentNotice();
}

// Each notice has its own stored time: id 42 gives the suffix "_42".
Pref<qint64> HomePageLogic::noticeShownAt(qint64 noticeId) {
    return prefs::noticeShownAt.of(u'_' + QString::number(noticeId));
}

QCoro::Task<void> HomePageLogic::globalNoticePop() {
    if (!services_.popNotice) co_return;
    QPointer<HomePageLogic> self(this);
    std::optional<OVPopNoticeModel> notice = co_await services_.popNotice();
    if (!self) co_return;
    // Stored even when there is no notice, so an earlier one does not linger.
    lastPopNotice_ = notice;
    if (!notice) co_return;
    const qint64 nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::shared().sinceEpoch()).count();
    const qint64 elapsed = nowSeconds - noticeShownAt(notice->noticeId).value();
    // popRate hours, without overflowing on a huge interval.
    constexpr qint64 kSecondsPerHour = 3600;
    // The division comes first so that the product cannot overflow; an interval too large for it
    // counts as not due. With a popRate of 24 the product is 86400, so the notice is held back at
    // 86400 elapsed seconds and due at 86401.
    const bool due = notice->popRate <= std::numeric_limits<qint64>::max() / kSecondsPerHour &&
                     notice->popRate * kSecondsPerHour < elapsed;
    if (due) popWin(*notice);
}

void HomePageLogic::popWin(const OVPopNoticeModel &notice) {
    // A notice turned away here gets no show time stored, so it is still due at the next check.
    if (state_.curDialog != CurDialog::none || !services_.showNotice) return;
    // Set before the dialog is opened: a close reported during the call would otherwise be
    // overwritten and block later notices.
    state_.curDialog = CurDialog::globalNotice;
    QPointer<HomePageLogic> self(this);
    // Copied because the notice is a reference into the caller's coroutine, which may have ended
    // when the picture is clicked.
    const QString target = notice.url;
    services_.showNotice(
        notice,
        [self, target] {
            if (self && self->services_.openNoticeTarget) self->services_.openNoticeTarget(target);
        },
        [self] {
            // Every close counts, also one by a click beside the picture.
            if (self) self->state_.curDialog = CurDialog::none;
        });
    const qint64 nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::shared().sinceEpoch()).count();
    startDetached(noticeShownAt(notice.noticeId).set(nowSeconds), "notice show time");
}

QCoro::Task<void> HomePageLogic::homeUrgentNotice() {
    if (!services_.urgentNotice) co_return;
    QPointer<HomePageLogic> self(this);
    const std::optional<QString> text = co_await services_.urgentNotice();
    if (!self) co_return;
    // Signed out while it was asked for: no longer anyone's to read.
    if (!text || text->isEmpty() || !services_.signedIn()) {
        hideUrgentNotice();
        co_return;
    }
    state_.showUrgentNotice = true;
    state_.urgentNotice = *text;
    update();
}

void HomePageLogic::hideUrgentNotice() {
    // Signed-out checks come here repeatedly; with nothing shown there is nothing to notify about.
    if (!state_.showUrgentNotice && state_.urgentNotice.isEmpty()) return;
    state_.showUrgentNotice = false;
    state_.urgentNotice = QString();
    update();
}

// Without a device list there is no limit to apply, and a device already on the list may connect
// even when all places are taken. For a new one, 3 online of 3 allowed is a refusal and 2 of 3 is
// not. Missing counts read as 0, so with both missing the answer is a refusal.
bool HomePageLogic::deviceLimitReached(const std::optional<OVUserInfo> &info, const QString &deviceId) {
    if (!info || !info->userDeviceDetailList || info->userDeviceDetailList->isEmpty()) return false;
    for (const UserDeviceDetailList &device : *info->userDeviceDetailList) {
        if (device.deviceId == deviceId) return false;
    }
    return info->onlineDeviceHave.value_or(0) >= info->onlineDeviceAllow.value_or(0);
}

// Checks network, then sign-in, then device limit, and stops at the first refusal. Each refusal
// puts the switch back to off itself, so switchOn() has only busy_ to release.
QCoro::Task<bool> HomePageLogic::checkConnectAllowed() {
    QPointer<HomePageLogic> self(this);
    if (!services_.networkAvailable()) {
        services_.toast(S::current().no_network_tips());
        state_.setSwitchState(false);
        update();
        co_return false;
    }
    if (!services_.signedIn()) {
        services_.openSignIn();
        state_.setSwitchState(false);
        update();
        co_return false;
    }
    const std::optional<OVUserInfo> info = services_.userInfo();
    // The device id is asked for only when there is a list to compare it with.
    if (info && info->userDeviceDetailList && !info->userDeviceDetailList->isEmpty()) {
        const QString deviceId = co_await services_.deviceId();
        if (!self) co_return false;
        if (deviceLimitReached(info, deviceId)) {
            services_.showDeviceLimit(info->onlineDeviceAllow.value_or(0));
            setPhase(ConnectPhase::disconnected, false);
            co_return false;
        }
    }
    co_return true;
}

// Returns true only if a connect or disconnect was started. During a transition, or when the
// switch already stands at `on`, nothing changes.
bool HomePageLogic::toggle(bool on) {
    const ConnectPhase phase = state_.phase();
    if (busy_ || phase == ConnectPhase::connecting || phase == ConnectPhase::disconnecting) return false;
    if (on == state_.switchState()) return false;
    // Set before the coroutine starts: the thumb follows at once, and switchOn() and switchOff()
    // later read the switch to decide on a second attempt.
    state_.setSwitchState(on);
    update();
    if (on) {
        startDetached(switchOn(), "connect");
    } else {
        startDetached(switchOff(), "disconnect");
    }
    return true;
}

QCoro::Task<void> HomePageLogic::switchOn() {
    if (busy_) co_return;
    // Taken before the first wait, so a second call arriving during the checks returns at once.
    // Each way out with the object still alive has to release it.
    busy_ = true;
    QPointer<HomePageLogic> self(this);
    const bool allowed = co_await checkConnectAllowed();
    if (!self) co_return;
    if (!allowed) {
        busy_ = false;
        co_return;
    }
    setPhase(ConnectPhase::connecting);
    bool connected = false;
    bool raised = false;
    try {
        connected = co_await services_.startVPN();
    } catch (...) {
        raised = true;
    }
    if (!self) co_return;
    if (!raised) {
        // A start that returns false without throwing ends here too: the phase goes to
        // disconnected and the switch to off.
        setPhase(connected ? ConnectPhase::connected : ConnectPhase::disconnected, connected);
        busy_ = false;
        // Started after a failed connect as well; addLocalDevice() and onReport() each look at the
        // switch and do nothing when it is off.
        startDetached(addLocalDevice(), "local device record");
        scheduleOnReport();
        co_return;
    }
    if (!state_.switchState()) {
        // The toggle did not start this one: one more attempt.
        try {
            connected = co_await services_.startVPN();
        } catch (...) {
            connected = false;
        }
        if (!self) co_return;
    }
    setPhase(connected ? ConnectPhase::connected : ConnectPhase::disconnected, connected);
    busy_ = false;
}

void HomePageLogic::scheduleOnReport() {
    QPointer<HomePageLogic> self(this);
    Clock::shared().schedule(kReportDelay, this, [self] {
        if (self) startDetached(self->onReport(), "on report");
    });
}

QCoro::Task<void> HomePageLogic::onReport() {
    // The switch is read when the delay is over, so a disconnect in the meantime drops the report.
    if (!state_.switchState()) co_return;
    QPointer<HomePageLogic> self(this);
    co_await services_.report(QStringLiteral("on"));
    if (!self) co_return;
    refreshNodesAfter(prefs::nodesReloadedOnConnect);
}

// Reloads the nodes at most once per kNodeRefreshGap for the given stored time. Connecting and
// disconnecting pass different ones, so neither holds back the other. A stored 0 means no reload
// yet and lets the first through.
void HomePageLogic::refreshNodesAfter(const Pref<qint64> &lastReload) {
    const qint64 last = lastReload.value();
    const qint64 now = Clock::shared().sinceEpoch().count();
    if (last != 0 && now - last <= kNodeRefreshGap.count()) return;  // stored in milliseconds
    services_.reloadNodes();
    startDetached(lastReload.set(now), "node refresh time");
}

QCoro::Task<void> HomePageLogic::switchOff(bool callOff) {
    if (busy_) co_return;
    busy_ = true;
    QPointer<HomePageLogic> self(this);
    setPhase(ConnectPhase::disconnecting);
    // Started ahead of the close but not waited for, so a slow report does not delay it.
    startDetached(services_.report(QStringLiteral("off")), "off report");
    bool raised = false;
    try {
        co_await services_.closeVPN();
    } catch (...) {
        raised = true;
    }
    if (!self) co_return;
    if (!raised) {
        setPhase(ConnectPhase::disconnected, false);
        deleteLocalDevice();
        // After a failed connect the switch is off, and toggle() has also set it to off before
        // coming here, so for them a failed close is not repeated. The second try is for a call
        // made while the switch is still on.
        if (callOff) offFollowUp();
    } else if (state_.switchState()) {
        try {
            co_await services_.closeVPN();
        } catch (...) {
            qCDebug(lcConnect) << "closing the tunnel failed twice";
        }
        if (!self) co_return;
        setPhase(ConnectPhase::disconnected, false);
    } else {
        setPhase(ConnectPhase::disconnected, false);
    }
    busy_ = false;
}

void HomePageLogic::offFollowUp() {
    QPointer<HomePageLogic> self(this);
    Clock::shared().schedule(kReportDelay, this, [self] {
        if (!self) return;
        // Repeated in case the first one was lost with the tunnel going down.
        startDetached(self->services_.report(QStringLiteral("off")), "off follow-up");
        self->refreshNodesAfter(prefs::nodesReloadedOnDisconnect);
    });
}

QCoro::Task<void> HomePageLogic::addLocalDevice() {
    // Called after every start that did not throw; an off switch means there is no connection to
    // record.
    if (!state_.switchState()) co_return;
    QPointer<HomePageLogic> self(this);
    const QVariantMap info = co_await services_.deviceInfo();
    if (!self) co_return;
    const QString deviceId = co_await services_.deviceId();
    if (!self) co_return;
    // Filled only after both waits, in one go, so nobody sees a half-written record. Keys missing
    // from the map give empty strings.
    UserDeviceDetailList &device = state_.localDevice;
    device.deviceInfo = info.value(QStringLiteral("deviceInfo")).toString();
    device.deviceId = deviceId;
    device.deviceType = info.value(QStringLiteral("deviceType")).toString();
    device.online = QStringLiteral("Y");
    device.spare2 = info.value(QStringLiteral("systemVersion")).toString();
    device.deviceDiyName = services_.deviceDiyName(deviceId);
}

void HomePageLogic::deleteLocalDevice() {
    state_.localDevice = UserDeviceDetailList{};
    update();
}

// Without `switchState` the switch stays where it is, as for connecting and disconnecting. Phase
// and switch are both set before the one update(), so listeners do not see them out of step.
void HomePageLogic::setPhase(ConnectPhase phase, std::optional<bool> switchState) {
    state_.setPhase(phase);
    if (switchState) state_.setSwitchState(*switchState);
    update();
}

void HomePageLogic::onEvent(const QString &event) {
    if (event == EventKeys::kOVUserInfoChangedNotification) {
        startDetached(userInfoStep(), "home notices");
    } else if (event == EventKeys::kovPassportLoginStatusChanged) {
        deleteLocalDevice();
        services_.reloadNodes();
    } else if (event == EventKeys::kvpnShouldCloseNotificationKey) {
        // busy_ is tested here because closeRequested() takes it without looking; switchOn() below
        // makes that test itself.
        if (state_.phase() == ConnectPhase::connected && !busy_) startDetached(closeRequested(), "close request");
    } else if (event == EventKeys::kvpnShouldOpenNotificationKey) {
        if (state_.phase() == ConnectPhase::disconnected) startDetached(switchOn(), "open request");
    } else if (event == EventKeys::kvpnStatusChangedNotificationKey) {
        applyStoredStatus();
    } else if (event == MainTabViewPage::kAppResumed) {
        if (services_.fetchUserInfo) services_.fetchUserInfo();
        services_.reloadNodes();
    }
}

// Expects a connected phase and a free busy_, both checked by onEvent(). It makes a single attempt
// and, unlike switchOff(), shows no disconnecting phase and schedules no follow-up.
QCoro::Task<void> HomePageLogic::closeRequested() {
    busy_ = true;
    QPointer<HomePageLogic> self(this);
    // Sent first but not waited for: an unreachable service must not hold the tunnel open for
    // the report's retries (the report keeps trying on its own).
    startDetached(services_.report(QStringLiteral("off")), "off report");
    try {
        co_await services_.closeVPN();
    } catch (...) {
        qCDebug(lcConnect) << "closing the tunnel failed";
    }
    if (!self) co_return;
    setPhase(ConnectPhase::disconnected, false);
    // The record belongs to a live connection only.
    deleteLocalDevice();
    busy_ = false;
}

// The stored flag overrides whatever phase is held here; phase, switch and the manager are all
// brought in line with it.
void HomePageLogic::applyStoredStatus() {
    const bool connected = prefs::connected.value();
    setPhase(connected ? ConnectPhase::connected : ConnectPhase::disconnected, connected);
    if (services_.setManagerConnected) services_.setManagerConnected(prefs::connected.value());
}

}  // namespace ov

#include "moc_home_page_logic.cpp"
