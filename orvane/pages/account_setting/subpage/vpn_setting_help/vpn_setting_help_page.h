#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

// The VPN settings help ("/vpnsettinghelp"): five titled sections in the language in force.
class VPNSettingHelpPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit VPNSettingHelpPage(QWidget *parent = nullptr);

private:
    static QWidget *build();
};

}  // namespace ov
