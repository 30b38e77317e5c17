#pragma once

#include <QPointer>

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class SettingCard;
class SwitchSettingRow;
class VPNSettingPageLogic;

// The "Setting" page ("/vpnSetting"), not the "VPN Settings" page (AdvancedSettingPage).
// It holds the VPN switches, the way to the VPN Settings page, the language, theme and update
// rows, and a hidden square in the title bar that, held, opens the function-setting page.
class VPNSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit VPNSettingPage(QWidget *parent = nullptr);

    VPNSettingPageLogic &logic() const { return *logic_; }

private:
    QWidget *build();
    // The way to the VPN Settings page and the VPN switches.
    void setupVpnSection(SettingsContent *content);
    // Language, theme and the update check.
    void setupGeneralSection(SettingsContent *content);
    // Shows, updates or takes away the launch-at-login row, as the host offers it.
    void placeAutoStartRow(SettingCard *card);

    VPNSettingPageLogic *logic_;
    QPointer<SwitchSettingRow> autoStart_;
};

}  // namespace ov
