#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class AdvancedSettingLogic;

// The VPN Settings page ("/advancedsetting"): DNS and routing rules, dedicated-line forwarding,
// IPv6 and FakeIP, and clearing the cache; its title bar leads to the help page.
class AdvancedSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit AdvancedSettingPage(QWidget *parent = nullptr);

    AdvancedSettingLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    AdvancedSettingLogic *logic_;
};

}  // namespace ov
