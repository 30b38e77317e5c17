/*
 * Holds the values behind five engine switches and carries each change to the engine. The rows are
 * copied from the engine settings once, at creation; after that a select travels through a delayed
 * flip, which computes the new value from the row, hands it to the engine and then announces the
 * row's update id so that its widget repaints. Row order is shared state: the Row enum indexes the
 * same list that is filled at creation. A language change rewrites the texts and leaves the values
 * alone.
 */
#include "orvane/TV/options/settings_controller.h"

#include "orvane/TV/dialogs/single_button_alert_dialog.h"
#include "orvane/TV/tv_settings.h"
#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/ov_toast.h"

namespace ov {

namespace {

// Started detached: a flip does not wait for the build or learn its outcome.
void rebuildConfiguration() { startDetached(OVUser::shared().generateSingboxConfig(), "configuration build"); }

QString rebootHint() { return S::current().mine_vpn_setting_system_extension_help(); }

}  // namespace

SettingsController *SettingsController::obtain() {
    if (auto *found = ControllerRegistry::shared().find<SettingsController>()) return found;
    auto *made = ControllerRegistry::shared().put(std::make_unique<SettingsController>());
    // Runs only for a newly made controller, so later calls neither reread the engine nor replace
    // the language subscription.
    made->onInit();
    return made;
}

void SettingsController::onInit() {
    // The rows must exist before the listener can fire, because retitle() indexes them without a
    // range check.
    init();
    language_ = EventBus::shared().listen([this](const QString &event) {
        if (event == EventKeys::klocalLanguageStoreKey) retitle();
    });
}

void SettingsController::init() {
    const EngineSettings &engine = OVSingBox::shared().settings();
    // The order must match the Row enum. Titles stay empty here and are filled by retitle().
    state.rows = {OptionBean{{}, {}, engine.localDnsEnable}, OptionBean{{}, {}, engine.closeAllConnectsEnable},
                  OptionBean{{}, {}, engine.ipv6Enable}, OptionBean{{}, {}, engine.backCNModeEnable},
                  OptionBean{{}, {}, engine.tvDetourEnable}};
    retitle();
}

// Cutting connections and the dedicated line get no subtitle, so theirs stays unset.
void SettingsController::retitle() {
    const S &s = S::current();
    state.rows[localDns].title = s.use_local_dns();
    state.rows[localDns].subtitle = rebootHint();
    state.rows[cutConnections].title = s.close_all_connections();
    state.rows[ipv6].title = s.ipv6_enable();
    state.rows[ipv6].subtitle = rebootHint();
    state.rows[chinaMode].title = s.back_cn_mode();
    state.rows[chinaMode].subtitle = s.back_cn_mode_help() + QLatin1Char(' ') + rebootHint();
    state.rows[dedicatedLine].title = s.detour_setting();
    QStringList ids;
    for (int i = 0; i < state.rows.size(); ++i) ids << updateId(i);
    update(ids);
}

void SettingsController::scheduleFlip(int index) {
    QPointer<SettingsController> self(this);
    // The new value is worked out when the flip runs, not when the row is selected. The guarded
    // pointer covers a controller that is gone by then.
    TvSettings::shared().after(TvSettings::shared().flipDelay, this, [self, index] {
        if (self) self->refreshOption(index);
    });
}

void SettingsController::refreshOption(int index) {
    if (index < 0 || index >= state.rows.size()) return;
    OVSingBox &engine = OVSingBox::shared();
    const S &s = S::current();
    // Derived from the row, not from the engine.
    const bool value = !state.rows[index].value;
    switch (index) {
    case localDns:
        // Stored and rebuilt as the panel always did; the configuration build reads no
        // local-DNS flag, so the switch changes nothing in the tunnel yet.
        engine.setLocalDNSEnable(value);
        rebuildConfiguration();
        break;
    case cutConnections:
        engine.setcloseAllConnectsEnable(value);
        break;
    case ipv6:
        if (value) SingleButtonAlertDialog::show(s.ipv6enabletext(), s.confirm(), s.ipv6enabletitle());
        engine.setIpv6Enable(value);
        rebuildConfiguration();
        if (value && engine.settings().backCNModeEnable) OVToast::show(s.back_cn_mode_ipv6_alert());
        break;
    case chinaMode:
        if (value) {
            SingleButtonAlertDialog::show(s.backcn_enable_alert_content(), s.win_other_VPN_detected_confirm(),
                                          s.backcn_enable_alert_title());
            // China mode switches IPv6 off. The IPv6 row is changed directly instead of through
            // refreshOption(), so the single rebuild below serves both: with IPv6 on, selecting
            // China mode leaves rows false and true, two updates and one build.
            if (state.rows[ipv6].value) {
                state.rows[ipv6].value = false;
                engine.setIpv6Enable(false);
                update({updateId(ipv6)});
            }
        }
        startDetached(engine.setbackCNModeEnable(value), "China mode");
        rebuildConfiguration();
        break;
    case dedicatedLine: {
        // Only a live connection has its detour switched at once; otherwise the choice is just
        // recorded below.
        if (prefs::connected.value()) {
            startDetached(engine.selectDetour(value ? QStringLiteral("iplc") : QStringLiteral("direct")), "detour");
        }
        engine.setTvDetourEnable(value);
        // The detour check after every connect and location answer uses the engine's detour
        // value: without this the choice would be undone at the next connect. The stored
        // desktop choice stays as it is.
        engine.settings().detourSetting = value ? QStringLiteral("iplc") : QStringLiteral("direct");
        break;
    }
    default:
        break;
    }
    state.rows[index].value = value;
    update({updateId(index)});
}

}  // namespace ov

#include "moc_settings_controller.cpp"
