#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class AdvancedSettingLogic;

// The "VPN Settings" page ("/advancedsetting"), reached from the "Setting" page (VPNSettingPage).
// It holds DNS and routing rules, dedicated-line forwarding, IPv6 and FakeIP, and clearing the
// cache; its title bar leads to the help page.
class AdvancedSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit AdvancedSettingPage(QWidget *parent = nullptr);

    AdvancedSettingLogic &logic() const { return *logic_; }

private:
    QWidget *build();
    // DNS and routing rules.
    void setupRulesSection(SettingsContent *content);
    // Dedicated-line forwarding, IPv6, FakeIP and clearing the cache.
    void setupEngineSection(SettingsContent *content);

    AdvancedSettingLogic *logic_;
};

}  // namespace ov
