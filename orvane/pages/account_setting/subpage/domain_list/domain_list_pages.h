#pragma once

#include "orvane/pages/account_setting/subpage/domain_list/domain_list_logic.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_page.h"

namespace ov {

// "/addDomainName": the domains that bypass the proxy.
class AddDomainNamePage : public RuleListPage {
    Q_OBJECT

public:
    explicit AddDomainNamePage(QWidget *parent = nullptr);
    ~AddDomainNamePage() override;
    AddDomainNameLogic &logic() const { return static_cast<AddDomainNameLogic &>(ruleLogic()); }
};

// "/forcedProxy": the domains that always go through the proxy.
class ForcedProxyDomainPage : public RuleListPage {
    Q_OBJECT

public:
    explicit ForcedProxyDomainPage(QWidget *parent = nullptr);
    ~ForcedProxyDomainPage() override;
    ForcedProxyDomainLogic &logic() const { return static_cast<ForcedProxyDomainLogic &>(ruleLogic()); }
};

}  // namespace ov
