/*
 * Ties the two domain-list pages to their routes and builds them from the shared RuleListPage,
 * which gets a logic object, a function for its texts and the input hints. A constructor offers
 * its logic to the shared registry, and the destructor withdraws it. The lists themselves are
 * handled in the logic classes.
 */
#include "orvane/pages/account_setting/subpage/domain_list/domain_list_pages.h"

#include "orvane/generated/s.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

namespace {

// Namespace-scope objects register the routes during static initialisation; a page is created when
// its lambda is called.
const PageRegistration domainListDirectRegistration(Routes::addDomainName, [] { return new AddDomainNamePage; });
const PageRegistration domainListProxyRegistration(Routes::forcedProxy, [] { return new ForcedProxyDomainPage; });

RuleListTexts domainTexts(QString title, QString description) {
    return {std::move(title), std::move(description), S::current().domain_add(), S::current().domain_list()};
}

}  // namespace

AddDomainNamePage::AddDomainNamePage(QWidget *parent)
    : RuleListPage(new AddDomainNameLogic, [] {
          // Passed as a function, so the wording is read from S::current() at each call.
          return domainTexts(S::current().domain_direct_item(), S::current().domain_direct_item_des());
      }, Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase, parent) {
    setObjectName(QStringLiteral("addDomainNamePage"));
    ControllerRegistry::shared().putIfAbsent(&logic());
}

AddDomainNamePage::~AddDomainNamePage() {
    // A second page opened over the first has its own logic, which putIfAbsent does not register.
    // Without this comparison, closing that page would remove the first page's controller.
    if (ControllerRegistry::shared().find<AddDomainNameLogic>() == &logic()) ControllerRegistry::shared().remove<AddDomainNameLogic>();
}

ForcedProxyDomainPage::ForcedProxyDomainPage(QWidget *parent)
    : RuleListPage(new ForcedProxyDomainLogic, [] {
          return domainTexts(S::current().forced_proxy(), S::current().forced_proxy_des());
      }, Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase, parent) {
    setObjectName(QStringLiteral("forcedProxyDomainPage"));
    ControllerRegistry::shared().putIfAbsent(&logic());
}

ForcedProxyDomainPage::~ForcedProxyDomainPage() {
    if (ControllerRegistry::shared().find<ForcedProxyDomainLogic>() == &logic())
        ControllerRegistry::shared().remove<ForcedProxyDomainLogic>();
}

}  // namespace ov

#include "moc_domain_list_pages.cpp"
