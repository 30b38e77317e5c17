/*
 * Each switch handler flips one flag in state_, passes it to the engine or the host and sends
 * kListUpdate so that the listening views read state_ again. Where the engine or host answers
 * through a coroutine, the flag changes only after the answer; the plain handlers change it at
 * once. The constructor fills the flags from the engine, and onReady later adds what needs a host
 * call or the update service. The coroutines keep a QPointer to the controller, because it may be
 * destroyed while they are suspended. A separate timer counts the ticks of the hidden entry's
 * hold.
 */
#include "orvane/pages/account_setting/subpage/vpn_setting/vpn_setting_page_logic.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QVariantMap>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/request_error.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/vpn_setting/setting_upgrade.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/routes.h"
#include "orvane/route/sign_in_gate.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_language_utils.h"
#include "orvane/vpn_serve/connect_mode.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "orvane/widgets/common_alert_widget.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

OVSingBox &vpnEngineController() { return OVSingBox::shared(); }

// Starts the configuration build without waiting for it, so a handler returns before the build is
// done. Call it after the engine has been given the new value, as both callers here do.
void regenerateConfig() { startDetached(OVUser::shared().generateSingboxConfig(), "configuration build"); }

// Takes the manager from the registry, which gets a factory for the case that none is registered
// yet, so asking for the mode does not depend on another page having made one.
VPNManager &vpnManager() {
    return *ControllerRegistry::shared().findOrPut<VPNManager>([] { return std::make_unique<VPNManager>(); });
}

}  // namespace

VPNSettingHoldTimings &VPNSettingHoldTimings::shared() {
    static VPNSettingHoldTimings timings;
    return timings;
}

// An override in holdDelay wins, even one of zero; only an empty optional falls back to the
// platform's interval. The fallback is evaluated in either case, since value_or takes its argument
// by value.
std::chrono::milliseconds VPNSettingHoldTimings::effectiveHoldDelay() const {
    return holdDelay.value_or(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
}

VPNSettingPageLogic::VPNSettingPageLogic(QObject *parent) : OVLogic(parent) {
    readEngineSwitches();
}

// Copies only what the engine's settings hold. launchAtStartup and showBootOption belong to the
// host and are left as they are, so onReady has to ask for them.
void VPNSettingPageLogic::readEngineSwitches() {
    const EngineSettings &settings = vpnEngineController().settings();
    state_.backCNMode = settings.backCNModeEnable;
    state_.closeAllConnections = settings.closeAllConnectsEnable;
    state_.ipv6 = settings.ipv6Enable;
    state_.btMode = settings.btModeEnable;
    state_.connectAfterStart = settings.connectVPNWhenAppStart;
    state_.awaysOn = settings.awaysOnEnable;
    state_.blockAds = settings.blockAdsEnable;
}

// Runs in two suspended steps, first whether the boot option exists, then whether it is on. The
// page is not told of either until the single update at the end, so the row and its value appear
// together.
QCoro::Task<void> VPNSettingPageLogic::onReady() {
    QPointer<VPNSettingPageLogic> self(this);
    // The constructor has read these already; settings changed between construction and this call
    // are picked up here.
    readEngineSwitches();
    auto asking = callHostForFlag(QStringLiteral("showBootOption"));
    const bool showBoot = co_await asking;
    // The controller may have gone during the wait, so no member may be touched before this test.
    // It is repeated after every co_await in this file that is followed by member access.
    if (!self) co_return;
    state_.showBootOption = showBoot;
    auto reading = callHostForFlag(QStringLiteral("getLaunchAtStartupStatus"));
    const bool launch = co_await reading;
    if (!self) co_return;
    state_.launchAtStartup = launch;
    // Read again after the two waits, because the engine's settings may have changed while this
    // coroutine was suspended.
    const EngineSettings &now = vpnEngineController().settings();
    state_.connectAfterStart = now.connectVPNWhenAppStart;
    state_.versionText = QStringLiteral("V") + OVReqUtils::packageVersion();
    state_.needUpdate = SettingUpgrade::shared().needUpgrade();
    state_.awaysOn = now.awaysOnEnable;
    state_.blockAds = now.blockAdsEnable;
    // Later changes of the update state arrive here and refresh the page without another onReady.
    SettingUpgrade::shared().addChangedListener(this, [this](bool needUpdate) {
        state_.needUpdate = needUpdate;
        update({kListUpdate});
    });
    update({kListUpdate});
}

// Signed-out users are sent to sign-in and the switch stays as it was; they have to tap again
// afterwards. The new value reaches state_ only once the engine's task has finished, so an
// exception from it leaves the flag unchanged.
QCoro::Task<void> VPNSettingPageLogic::switchBackCNMode() {
    QPointer<VPNSettingPageLogic> self(this);
    if (!OVUser::shared().isLoggedIn()) {
        startDetached(SignInGate::shared().login(), "sign-in");
        co_return;
    }
    const bool value = !state_.backCNMode;
    if (value) {
        QString text = S::current().backcn_enable_alert_content();
        // In global mode the alert gets a second paragraph, set off by an empty line.
        if (vpnManager().curMode() == ConnectMode::global)
            text += QStringLiteral("\n\n") + S::current().back_cn_mode_global2();
        CommonAlertWidget::Options options;
        options.showLeftBtn = false;
        options.rightBtnTitle = S::current().win_other_VPN_detected_confirm();
        // The result is not awaited: the alert informs, and the switch goes on whatever the user
        // does with it.
        CommonAlertWidget::show(text, S::current().backcn_enable_alert_title(), options);
    }
    auto setting = vpnEngineController().setbackCNModeEnable(value);
    co_await setting;
    if (!self) co_return;
    state_.backCNMode = value;
    // Turning this mode on turns IPv6 off, in the state and in the engine alike. Turning it off
    // does not bring IPv6 back. Both settings are passed on before the configuration is built.
    if (value) {
        state_.ipv6 = false;
        vpnEngineController().setIpv6Enable(false);
    }
    update({kListUpdate});
    regenerateConfig();
}

// The host decides: when it answers false, nothing is stored and no update is sent. On success
// connecting at app start follows the same value, so going from off to on sets both
// launchAtStartup and connectAfterStart to true, overwriting an earlier choice for the latter.
QCoro::Task<void> VPNSettingPageLogic::switchBootEnable() {
    QPointer<VPNSettingPageLogic> self(this);
    const bool value = !state_.launchAtStartup;
    auto enabling = callHostForFlag(QStringLiteral("enableLaunchAtStartup"), QVariantMap{{QStringLiteral("enable"), value}});
    const bool applied = co_await enabling;
    if (!self || !applied) co_return;
    state_.launchAtStartup = value;
    vpnEngineController().setEnableBoot(value);
    state_.connectAfterStart = value;
    vpnEngineController().setConnectVPNWhenAppStartKey(value);
    update({kListUpdate});
}

void VPNSettingPageLogic::switchAwaysOn() {
    state_.awaysOn = !state_.awaysOn;
    update({kListUpdate});
    vpnEngineController().setAwaysOnEnable(state_.awaysOn);
}

// The view is updated and the engine told before the build starts, so the build comes after the
// new value. The help alert appears only on turning the switch on.
void VPNSettingPageLogic::switchBlockads() {
    state_.blockAds = !state_.blockAds;
    update({kListUpdate});
    vpnEngineController().setBlockAdsEnable(state_.blockAds);
    regenerateConfig();
    if (state_.blockAds) {
        CommonAlertWidget::Options options;
        options.showLeftBtn = false;
        options.rightBtnTitle = S::current().common_ok();
        CommonAlertWidget::show(S::current().blockads_help(), S::current().common_tip(), options);
    }
}

void VPNSettingPageLogic::switchCloseAllConnections() {
    state_.closeAllConnections = !state_.closeAllConnections;
    update({kListUpdate});
    vpnEngineController().setcloseAllConnectsEnable(state_.closeAllConnections);
}

// Unlike the plain switches, this one shows the new value only after the engine's task has
// completed.
QCoro::Task<void> VPNSettingPageLogic::switchBtMode() {
    QPointer<VPNSettingPageLogic> self(this);
    const bool value = !state_.btMode;
    auto setting = vpnEngineController().setBtModeEnable(value);
    co_await setting;
    if (!self) co_return;
    state_.btMode = value;
    update({kListUpdate});
}

// Three outcomes are kept apart: a failure, no newer version (an empty or false result) and an
// update found. Only the first two can raise a toast here.
QCoro::Task<void> VPNSettingPageLogic::onCheckUpgrade() {
    QPointer<VPNSettingPageLogic> self(this);
    std::optional<bool> update;
    bool failed = false;
    bool reported = false;
    try {
        auto checking = SettingUpgrade::shared().checkUpgrade(true, true);
        update = co_await checking;
    } catch (const OVUnSuccessException &) {
        // This exception counts as already reported to the user, so the network toast below is
        // skipped; any other exception gets it.
        failed = reported = true;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        if (!reported) OVToast::show(S::current().networkErrorMsg());
        co_return;
    }
    state_.needUpdate = SettingUpgrade::shared().needUpgrade();
    // Qualified because the local optional named update hides the inherited method.
    OVLogic::update({kListUpdate});
    if (!update || !*update) OVToast::show(S::current().upgradeAlreadyTheLatestVersion());
}

void VPNSettingPageLogic::onLongPressStart() {
    ticks_ = 0;
    tickLater();
}

// Stopping the timer drops the pending tick, so a release before the third tick never opens the
// page.
void VPNSettingPageLogic::onLongPressEnd() {
    holdTimer_.stop();
    ticks_ = 0;
}

void VPNSettingPageLogic::tickLater() {
    holdTimer_.start(VPNSettingHoldTimings::shared().tick, [this] { onTick(); });
}

// Each tick arms the next one. With the default tick of 1000 ms, counts 1 and 2 rearm the timer
// and count 3, about three seconds after the start, resets the counter and opens the page.
void VPNSettingPageLogic::onTick() {
    if (++ticks_ < kTicksToDebugPage) {
        tickLater();
        return;
    }
    ticks_ = 0;
    toDebugPage();
}

void VPNSettingPageLogic::toDebugPage() { Routes::toNamed(Routes::debugPage); }

QString VPNSettingPageLogic::languageSubtitle() {
    return OVLanguageUtils::shared().languageName(OVLanguageUtils::shared().currentLanguage()).value_or(QString());
}

QString VPNSettingPageLogic::subtitleForCurrentTheme() {
    switch (OVThemeManager::shared().themeMode()) {
    case ThemeMode::dark:
        return S::current().theme_switch_dark();
    case ThemeMode::light:
        return S::current().theme_switch_light();
    case ThemeMode::system:
        // Shares the return after the switch, which also gives a value outside the enum a text.
        break;
    }
    return S::current().theme_switch_system();
}

QString VPNSettingPageLogic::backCNTitleText() { return S::current().back_cn_mode(); }

QString VPNSettingPageLogic::backCNHelpText() { return S::current().back_cn_mode_help(); }

}  // namespace ov

#include "moc_vpn_setting_page_logic.cpp"
