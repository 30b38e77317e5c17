/*
 * Ties the direct and forced-proxy IP pages to their routes and sets up the shared RuleListPage
 * for them. The two differ in their logic type, which selects the stored list, and in their title
 * and description. Their logic is in the shared controller registry from construction until the
 * page that registered it is destroyed.
 */
#include "orvane/pages/account_setting/subpage/ip_list/ip_list_pages.h"

#include "orvane/generated/s.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

namespace {

const PageRegistration ipListDirectRegistration(Routes::ipDirect, [] { return new IpDirectPage; });
const PageRegistration ipListProxyRegistration(Routes::ipForcedProxy, [] { return new IpForcedProxyPage; });

// The add and list captions are common to both pages, so callers supply just the title and
// description.
RuleListTexts ipTexts(QString title, QString description) {
    return {std::move(title), std::move(description), S::current().ip_add(), S::current().ip_list()};
}

// Digits and dots; any text is still accepted.
constexpr Qt::InputMethodHints kFieldHints = Qt::ImhFormattedNumbersOnly;

}  // namespace

IpDirectPage::IpDirectPage(QWidget *parent)
    : RuleListPage(new IpDirectLogic, [] { return ipTexts(S::current().ip_direct_item(), S::current().ip_direct_item_des()); },
                   kFieldHints, parent) {
    setObjectName(QStringLiteral("ipDirectPage"));
    // Does nothing when a logic of this type is already registered; the page still works on its
    // own one.
    ControllerRegistry::shared().putIfAbsent(&logic());
}

IpDirectPage::~IpDirectPage() {
    // Runs before the RuleListPage part is destroyed, so logic() can still be used here. The
    // pointer test leaves another page's registration in place.
    if (ControllerRegistry::shared().find<IpDirectLogic>() == &logic()) ControllerRegistry::shared().remove<IpDirectLogic>();
}

IpForcedProxyPage::IpForcedProxyPage(QWidget *parent)
    : RuleListPage(new IpForcedProxyLogic,
                   [] { return ipTexts(S::current().ip_forced_proxy_item(), S::current().ip_forced_proxy_des()); },
                   kFieldHints, parent) {
    setObjectName(QStringLiteral("ipForcedProxyPage"));
    ControllerRegistry::shared().putIfAbsent(&logic());
}

IpForcedProxyPage::~IpForcedProxyPage() {
    if (ControllerRegistry::shared().find<IpForcedProxyLogic>() == &logic()) ControllerRegistry::shared().remove<IpForcedProxyLogic>();
}

}  // namespace ov

#include "moc_ip_list_pages.cpp"
