/*
 * Holds the selected locale and announces each change of it to the page. onReady takes the locale
 * from the language utilities, while changeLanguage sets it first and then starts the actual
 * switch. Names are looked up by the locale's language tag.
 */
#include "orvane/pages/account_setting/subpage/set_language/set_language_page_logic.h"

#include "orvane/utils/detached.h"
#include "orvane/utils/ov_language_utils.h"

namespace ov {

SetLanguagePageLogic::SetLanguagePageLogic(QObject *parent) : OVLogic(parent) {}

const QList<Locale> &SetLanguagePageLogic::locales() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order of the rows.
    static const QList<Locale> list{
        {QStringLiteral("en"), std::nullopt, std::nullopt},
        {QStringLiteral("de"), std::nullopt, std::nullopt},
        {QStringLiteral("es"), std::nullopt, std::nullopt},
        {QStringLiteral("fr"), std::nullopt, std::nullopt},
        {QStringLiteral("ja"), std::nullopt, std::nullopt},
        {QStringLiteral("ko"), std::nullopt, std::nullopt},
        {QStringLiteral("ru"), std::nullopt, std::nullopt},
        {QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")},
        {QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("HK")},
    };
    return list;
}

QString SetLanguagePageLogic::getLanguageByLocales(const Locale &locale) {
    return OVLanguageUtils::shared().languageName(OVLanguageUtils::languageTag(locale)).value_or(QStringLiteral("English"));
}

void SetLanguagePageLogic::onReady() {
    selected_ = OVLanguageUtils::shared().currentLocale();
    update({kListUpdate});
}

void SetLanguagePageLogic::changeLanguage(const Locale &locale) {
    // The selection is stored and announced before the switch starts, so the check moves without
    // waiting for it. The switch runs detached and its result is not read here.
    selected_ = locale;
    update({kListUpdate});
    startDetached(OVLanguageUtils::shared().ovChangeLocale(locale), "language change");
}

}  // namespace ov

#include "moc_set_language_page_logic.cpp"
