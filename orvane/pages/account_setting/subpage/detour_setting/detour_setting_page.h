#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class DetourSettingLogic;

// The dedicated-line forwarding page ("/detourSetting"): Auto, On, Off, the choice checked.
class DetourSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    explicit DetourSettingPage(QWidget *parent = nullptr);

    DetourSettingLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    DetourSettingLogic *logic_;
};

}  // namespace ov
