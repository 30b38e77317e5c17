#pragma once

#include "orvane/pages/account_setting/subpage/ip_list/ip_list_logic.h"
#include "orvane/pages/account_setting/subpage/rule_list/rule_list_page.h"

namespace ov {

// "/ipDirect": the addresses that bypass the proxy.
class IpDirectPage : public RuleListPage {
    Q_OBJECT

public:
    explicit IpDirectPage(QWidget *parent = nullptr);
    ~IpDirectPage() override;
    IpDirectLogic &logic() const { return static_cast<IpDirectLogic &>(ruleLogic()); }
};

// "/ipForcedProxy": the addresses that always go through the proxy.
class IpForcedProxyPage : public RuleListPage {
    Q_OBJECT

public:
    explicit IpForcedProxyPage(QWidget *parent = nullptr);
    ~IpForcedProxyPage() override;
    IpForcedProxyLogic &logic() const { return static_cast<IpForcedProxyLogic &>(ruleLogic()); }
};

}  // namespace ov
