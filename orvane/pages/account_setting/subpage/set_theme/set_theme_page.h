#pragma once

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/account_setting/subpage/settings_page_view.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The theme page's controller: the three modes, the current one that of OVThemeManager. Views
// update on "list". UI thread only.
class SetThemePageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");

    using OVLogic::OVLogic;

    void onReady() { update({kListUpdate}); }
    static QString localNameForThemeMode(ThemeMode mode);
    void changeTheme(ThemeMode mode);
};

// The theme page ("/setTheme"): system, light and dark, the mode in force checked.
class SetThemePage : public SettingsPageView {
    Q_OBJECT

public:
    explicit SetThemePage(QWidget *parent = nullptr);

    SetThemePageLogic &logic() const { return *logic_; }

private:
    QWidget *build();

    SetThemePageLogic *logic_;
};

}  // namespace ov
