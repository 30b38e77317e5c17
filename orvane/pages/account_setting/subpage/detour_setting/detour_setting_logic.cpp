/*
 * Carries a forwarding choice from the page to everything that depends on it. onReady() replaces
 * the initial "auto" with the stored preference. changeDetour() then fans a new value out to the
 * preference, a connected core, the engine's setting, the advanced settings subtitle and its own
 * listeners.
 */
#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_logic.h"

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/vpn_serve/vpn_service.h"

namespace ov {

// The two lists are parallel: titleOf() and the page pair them by index, so "iplc" at 1 must stay
// beside detour_on() at 1.
DetourSettingLogic::DetourSettingLogic(QObject *parent)
    : OVLogic(parent),
      values_{QStringLiteral("auto"), QStringLiteral("iplc"), QStringLiteral("direct")},
      titles_{S::current().detour_auto(), S::current().detour_on(), S::current().detour_off()} {}

QString DetourSettingLogic::titleOf(const QString &value) const {
    const qsizetype index = values_.indexOf(value);
    return index < 0 ? QString() : titles_.at(index);
}

void DetourSettingLogic::onReady() {
    selected_ = prefs::detour.value();
    update();
}

void DetourSettingLogic::changeDetour(const QString &value) {
    selected_ = value;
    startDetached(prefs::detour.set(value), "detour choice");
    const bool connected = VPNService::shared().isSystemProxy();
    OVSingBox &engine = OVSingBox::shared();
    if (connected) {
        // "auto" is never passed to selectDetour(): a DNS location check starts instead, while
        // "iplc" and "direct" are selected as they are.
        if (value == QLatin1String("auto")) {
            startDetached(engine.verifyNetworkLocationByDns(), "location check");
        } else {
            startDetached(engine.selectDetour(value), "detour selection");
        }
    }
    engine.setDetourSetting(value);
    if (AdvancedSettingLogic *advanced = ControllerRegistry::shared().find<AdvancedSettingLogic>()) {
        advanced->setDetourSubtitle(titleOf(value));
        advanced->update();
    }
    update();
}

}  // namespace ov

#include "moc_detour_setting_logic.cpp"
