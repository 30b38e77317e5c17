#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class VPNSettingPageLogic;

// The Setting page ("/vpnSetting"): the VPN switches, the way to the VPN Settings page, the
// language, theme and update rows, and a hidden square in the title bar that, held, opens the
// function-setting page.
class VPNSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit VPNSettingPage(QWidget *parent = nullptr);

    VPNSettingPageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    VPNSettingPageLogic *logic_;
};

}  // namespace ov
