#pragma once

#include "orvane/pages/account_setting/subpage/settings_page_view.h"

namespace ov {

class AppSettingPageLogic;

// The hidden function-setting page ("/debugPage"): the core's web-interface switch, a link to
// it and the service base in use. A diagnostic page with fixed English texts.
class AppSettingPage : public SettingsPageView {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Debug Page");
    static inline const QString kSwitchLabel = QStringLiteral("UI");
    static inline const QString kRestartNote = QStringLiteral("Restart vpn to enable/disable debug web-ui.");

    explicit AppSettingPage(QWidget *parent = nullptr);

    AppSettingPageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    AppSettingPageLogic *logic_;
};

}  // namespace ov
