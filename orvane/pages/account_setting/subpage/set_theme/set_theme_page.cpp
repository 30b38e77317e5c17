/*
 * Offers system, light and dark as checkable rows and hands the tapped mode to the shared theme
 * manager. A tap runs changeTheme, whose list update reaches the page's listener; refresh() then
 * moves the check mark through the followers set up in build(). The rows keep no mode of their own
 * and ask the manager each time.
 */
#include "orvane/pages/account_setting/subpage/set_theme/set_theme_page.h"

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"

namespace ov {

namespace {
const PageRegistration setThemeRegistration(QStringLiteral("/setTheme"), [] { return new SetThemePage; });
}  // namespace

QString SetThemePageLogic::localNameForThemeMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::dark:
        return S::current().theme_switch_dark();
    case ThemeMode::light:
        return S::current().theme_switch_light();
    case ThemeMode::system:
        // System leaves the switch to share the final return, which also covers a value outside
        // the three modes.
        break;
    }
    return S::current().theme_switch_system();
}

void SetThemePageLogic::changeTheme(ThemeMode mode) {
    OVThemeManager::shared().changeTheme(mode);
    // If the manager's change has already queued a rebuild, the refresh this causes returns at
    // once; otherwise the followers move the check mark.
    update({kListUpdate});
}

SetThemePage::SetThemePage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("setThemePage"));
    // Must come before setBuilder, which calls build() at once, and build() reads logic_.
    logic_ = takePageController<SetThemePageLogic>(this);
    logic_->listen(this, SetThemePageLogic::kListUpdate, [this] { refresh(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](SetThemePageLogic *logic) { logic->onReady(); });
}

QWidget *SetThemePage::build() {
    SetThemePageLogic *logic = logic_;
    QList<QWidget *> rows;
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        CheckSettingRow *row = checkSettingRow(SetThemePageLogic::localNameForThemeMode(mode),
                                               mode == OVThemeManager::shared().themeMode(),
                                               [logic, mode] { logic->changeTheme(mode); },
                                               QStringLiteral("theme_%1").arg(static_cast<int>(mode)));
        follow(row, [mode](CheckSettingRow *shown) { shown->setChecked(mode == OVThemeManager::shared().themeMode()); });
        rows << row;
    }
    return settingsContent(settingsTitleBar(S::current().theme_switch()), {settingCard(rows)});
}

}  // namespace ov

#include "moc_set_theme_page.cpp"
