#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

// The routing-rules menu ("/routerules"): the six rule-list editors, domains, applications and
// IP ranges, direct and forced through the proxy. It has no state of its own.
class RouteRulesPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit RouteRulesPage(QWidget *parent = nullptr);

private:
    static QWidget *build();
};

}  // namespace ov
