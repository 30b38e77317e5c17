/*
 * Shows one checkable row for each locale the controller lists and passes a tap on to it. The
 * controller's list update comes back through refresh(), and the rows compare their own locale
 * with the selected one to set their checks. The page keeps no selection itself.
 */
#include "orvane/pages/account_setting/subpage/set_language/set_language_page.h"

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/subpage/set_language/set_language_page_logic.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/ov_language_utils.h"

namespace ov {

namespace {
// A constant at namespace scope, so the route is registered during static initialisation, without
// a call from elsewhere.
const PageRegistration setLanguageRegistration(QStringLiteral("/setLanguage"), [] { return new SetLanguagePage; });
}  // namespace

SetLanguagePage::SetLanguagePage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("setLanguagePage"));
    logic_ = takePageController<SetLanguagePageLogic>(this);
    logic_->listen(this, SetLanguagePageLogic::kListUpdate, [this] { refresh(); });
    setBuilder([this] { return build(); });
    // The controller reads the language in force only in onReady; until then it reports its
    // initial value, English.
    afterFirstFrame(logic_, [](SetLanguagePageLogic *logic) { logic->onReady(); });
}

QWidget *SetLanguagePage::build() {
    SetLanguagePageLogic *logic = logic_;
    QList<QWidget *> rows;
    for (const Locale &locale : SetLanguagePageLogic::locales()) {
        // The check is right at the moment of building, which covers a rebuild after the selection
        // has changed. The handlers capture the locale by value, so each row keeps its own.
        CheckSettingRow *row = checkSettingRow(SetLanguagePageLogic::getLanguageByLocales(locale),
                                               locale == logic->selectedLocale(),
                                               [logic, locale] { logic->changeLanguage(locale); },
                                               QStringLiteral("language_") + OVLanguageUtils::languageTag(locale));
        // A later selection changes the check on the existing row, so the list need not be built
        // again for it.
        follow(row, [logic, locale](CheckSettingRow *shown) { shown->setChecked(locale == logic->selectedLocale()); });
        rows << row;
    }
    return settingsContent(settingsTitleBar(S::current().set_language()), {settingCard(rows)});
}

}  // namespace ov

#include "moc_set_language_page.cpp"
