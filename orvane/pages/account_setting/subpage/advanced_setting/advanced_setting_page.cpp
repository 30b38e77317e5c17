/*
 * Lays out the VPN settings page and wires its rows. The constructor obtains the controller,
 * listens to it, hands over a builder and leaves onReady for after the first frame. The builder
 * makes a title bar and two cards: one that just opens other pages, and one that shows the
 * controller's state and sends taps to it. The page keeps no setting of its own, so what it shows
 * follows from the controller.
 */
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

}  // namespace

AdvancedSettingPage::AdvancedSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("advancedSettingPage"));
    // Has to come first: the listener, the builder and the delayed call below use logic_.
    logic_ = takePageController<AdvancedSettingLogic>(this);
    logic_->listen(this, QString(), [this] { refresh(); });
    setBuilder([this] { return build(); });
    // The first build can therefore run before onReady, with the switches already filled by the
    // controller's constructor but the detour subtitle still empty. The update at the end of
    // onReady brings the subtitle in.
    afterFirstFrame(logic_, [](AdvancedSettingLogic *logic) { logic->onReady(); });
}

QWidget *AdvancedSettingPage::build() {
    // Looked up on every build, so a rebuilt page takes its texts from the language then in use.
    const S &s = S::current();
    QWidget *help = titleTextAction(s.advanced_settings_help(), QStringLiteral("helpAction"),
                                    [] { Routes::toNamed(Routes::vpnsettinghelp); });
    auto *content = new SettingsContent(settingsTitleBar(s.vpn_setting(), help));
    setupRulesSection(content);
    setupEngineSection(content);
    return content;
}

void AdvancedSettingPage::setupRulesSection(SettingsContent *content) {
    const S &s = S::current();
    content->add(settingCard({arrowSettingItemWidget([] { Routes::toNamed(Routes::dnssetting); }, s.dns_setting(), {},
                                                     QStringLiteral("dnsSettingRow")),
                              arrowSettingItemWidget([] { Routes::toNamed(Routes::routerules); }, s.routing_rules(), {},
                                                     QStringLiteral("routingRulesRow"))},
                             nullptr, QStringLiteral("rulesCard")));
}

void AdvancedSettingPage::setupEngineSection(SettingsContent *content) {
    const S &s = S::current();
    // The callbacks capture this local pointer by value and so do not depend on the page object
    // itself.
    AdvancedSettingLogic *logic = logic_;
    const AdvancedSettingState &state = logic->state();
    ArrowSettingItemOptions detourOptions;
    detourOptions.subTitle = logic->detourSubtitle();
    ArrowSettingRow *detour = arrowSettingItemWidget([] { Routes::toNamed(Routes::detourSetting); }, s.detour_setting(),
                                                     detourOptions, QStringLiteral("detourRow"));
    // Calls the getter each time it runs instead of keeping the text from the build, so a subtitle
    // set later, by onReady or setDetourSubtitle, reaches the existing row.
    follow(detour, [logic](ArrowSettingRow *row) { row->setSubTitle(logic->detourSubtitle()); });
    // The tap asks the controller and does not set a value. With IPv6 off, state.ipv6 stays false
    // while the alert is open and becomes true only on confirmation.
    SwitchSettingRow *ipv6 = switchRow(state.ipv6, [logic] { logic->switchIpv6Mode(); }, s.ipv6_enable(),
                                       QStringLiteral("ipv6Row"), {});
    // Despite its name, switchIpv6Enable flips FakeIP, which makes it the right handler for this
    // row.
    SwitchSettingRow *fakeIp = switchRow(state.fakeIp, [logic] { logic->switchIpv6Enable(); }, s.enable_fakeip(),
                                         QStringLiteral("fakeIpRow"), {});
    content->add(settingCard({detour, ipv6, fakeIp,
                              arrowSettingItemWidget([logic] { logic->confirmClearCache(); }, s.ruleset_clear(), {},
                                                     QStringLiteral("clearCacheRow"))},
                             nullptr, QStringLiteral("engineCard")));
}

}  // namespace ov

#include "moc_advanced_setting_page.cpp"
