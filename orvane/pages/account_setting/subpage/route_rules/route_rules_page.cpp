/*
 * Builds the menu that leads to the rule-list editors. The page hands its static build function to
 * SettingsPageView, and that function returns a title bar above one card of rows. A tap on a row
 * opens the matching page through Routes. Nothing is stored or changed here, and the one condition
 * is whether the app is the store version.
 */
#include "orvane/pages/account_setting/subpage/route_rules/route_rules_page.h"

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {

const PageRegistration routeRulesRegistration(QStringLiteral("/routerules"), [] { return new RouteRulesPage; });

// The name is passed along beside the visible title, so a row can be identified independently of
// the language.
QWidget *row(const QString &title, const QString &name, std::function<void()> open) {
    return arrowSettingItemWidget(std::move(open), title, {}, name);
}

}  // namespace

RouteRulesPage::RouteRulesPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("routeRulesPage"));
    setBuilder(&RouteRulesPage::build);
}

// Looks up the strings on each call, so a rebuild shows the language then current. The row lambdas
// capture nothing and do not depend on the locals of this function.
QWidget *RouteRulesPage::build() {
    const S &s = S::current();
    QList<QWidget *> rows;
    rows << row(s.domain_direct_item(), QStringLiteral("domainDirectRow"), [] { Routes::toNamed(Routes::addDomainName); });
    rows << row(s.forced_proxy(), QStringLiteral("forcedProxyRow"), [] { Routes::toNamed(Routes::forcedProxy); });
    // The application lists always open in the Mine tab.
    if (!OVSingBoxMacOS::shared().isStoreVersion()) {
        // The store version leaves out both application rows, so its card has four rows instead of
        // six.
        rows << row(s.per_app_proxy(), QStringLiteral("perAppProxyRow"), [] { Routes::toSetDisallowedProcess(); });
        rows << row(s.app_force_proxy_item(), QStringLiteral("appForceProxyRow"), [] { Routes::toSetForcedProxyProcess(); });
    }
    rows << row(s.ip_direct_item(), QStringLiteral("ipDirectRow"), [] { Routes::toNamed(Routes::ipDirect); });
    rows << row(s.ip_forced_proxy_item(), QStringLiteral("ipForcedProxyRow"), [] { Routes::toNamed(Routes::ipForcedProxy); });
    return settingsContent(settingsTitleBar(s.routing_rules()), {settingCard(rows)});
}

}  // namespace ov

#include "moc_route_rules_page.cpp"
