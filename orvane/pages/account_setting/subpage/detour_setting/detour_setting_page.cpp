/*
 * Shows the forwarding choices as check rows built from the logic's parallel lists of values and
 * titles. A tap goes to changeDetour(), whose update comes back through the listener to refresh(),
 * and the followers then set the check marks again.
 */
#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_page.h"

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/detour_setting/detour_setting_logic.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"

namespace ov {

namespace {
const PageRegistration detourSettingRegistration(QStringLiteral("/detourSetting"),
                                                 [] { return new DetourSettingPage; });
}  // namespace

DetourSettingPage::DetourSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("detourSettingPage"));
    logic_ = takePageController<DetourSettingLogic>(this);
    logic_->listen(this, QString(), [this] { refresh(); });
    setBuilder([this] { return build(); });
    // Before onReady() has run the logic reports its initial "auto"; the update it sends then
    // moves the check to the stored choice.
    afterFirstFrame(logic_, [](DetourSettingLogic *logic) { logic->onReady(); });
}

QWidget *DetourSettingPage::build() {
    DetourSettingLogic *logic = logic_;
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < logic->values().size(); ++i) {
        // Copied because the tap and follow callbacks run long after this loop step has ended.
        const QString value = logic->values().at(i);
        CheckSettingRow *row = checkSettingRow(logic->titles().at(i), value == logic->selectedValue(),
                                               [logic, value] { logic->changeDetour(value); },
                                               QStringLiteral("detour_") + value);
        // Compares again on each refresh, so the row that loses the choice is unchecked as well as
        // the new one checked.
        follow(row, [logic, value](CheckSettingRow *shown) { shown->setChecked(value == logic->selectedValue()); });
        rows << row;
    }
    return settingsContent(settingsTitleBar(S::current().detour_setting()), {settingCard(rows)});
}

}  // namespace ov

#include "moc_detour_setting_page.cpp"
