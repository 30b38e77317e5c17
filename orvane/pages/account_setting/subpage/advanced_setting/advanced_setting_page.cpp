#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_page.h"

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/advanced_setting_logic.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/widgets/flat_text_button.h"

namespace ov {

namespace {

const PageRegistration advancedSettingRegistration(QStringLiteral("/advancedsetting"),
                                                   [] { return new AdvancedSettingPage; });

QWidget *withName(QWidget *row, const QString &name) {
    row->setObjectName(name);
    return row;
}

}  // namespace

AdvancedSettingPage::AdvancedSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("advancedSettingPage"));
    logic_ = takePageController<AdvancedSettingLogic>(this);
    logic_->listen(this, QString(), [this] { rebuild(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](AdvancedSettingLogic *logic) { logic->onReady(); });
}

QWidget *AdvancedSettingPage::build() {
    const S &s = S::current();
    AdvancedSettingLogic *logic = logic_;
    const AdvancedSettingState &state = logic->state();
    ArrowSettingItemOptions detour;
    detour.subTitle = logic->detourSubtitle();
    const QList<QWidget *> rulesRows{
        withName(arrowSettingItemWidget([] { Routes::toNamed(Routes::dnssetting); }, s.dns_setting()),
              QStringLiteral("dnsSettingRow")),
        withName(arrowSettingItemWidget([] { Routes::toNamed(Routes::routerules); }, s.routing_rules()),
              QStringLiteral("routingRulesRow")),
    };
    const QList<QWidget *> engineRows{
        withName(arrowSettingItemWidget([] { Routes::toNamed(Routes::detourSetting); }, s.detour_setting(), detour),
              QStringLiteral("detourRow")),
        withName(switchItemSettingView(state.ipv6, [logic] { logic->switchIpv6Mode(); }, s.ipv6_enable()),
              QStringLiteral("ipv6Row")),
        withName(switchItemSettingView(state.fakeIp, [logic] { logic->switchIpv6Enable(); }, s.enable_fakeip()),
              QStringLiteral("fakeIpRow")),
        withName(arrowSettingItemWidget([logic] { logic->confirmClearCache(); }, s.ruleset_clear()),
              QStringLiteral("clearCacheRow")),
    };
    QWidget *help = titleTextAction(s.advanced_settings_help(), QStringLiteral("helpAction"),
                                    [] { Routes::toNamed(Routes::vpnsettinghelp); });
    return settingsContent(settingsTitleBar(s.vpn_setting(), help),
                           {withName(settingCard(rulesRows), QStringLiteral("rulesCard")),
                            withName(settingCard(engineRows), QStringLiteral("engineCard"))});
}

}  // namespace ov
