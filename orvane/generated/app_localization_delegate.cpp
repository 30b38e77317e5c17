/*
 * Lists the locales that have a compiled-in catalogue and decides from that list whether a
 * language is supported.
 */
#include "orvane/generated/app_localization_delegate.h"

#include "orvane/generated/locale_names.h"
#include "orvane/generated/message_catalogues.h"

namespace ov {

QList<Locale> AppLocalizationDelegate::supportedLocales() {
    QList<Locale> locales{l10n::localeFromName(u"en")};
    for (const l10n::CatalogueLoader &entry : l10n::messageCatalogues()) {
        // English already heads the list and would otherwise appear twice.
        if (QStringView(entry.name) != u"en") locales.append(l10n::localeFromName(QStringView(entry.name)));
    }
    return locales;
}

bool AppLocalizationDelegate::isSupported(const Locale &locale) {
    // Both sides pass through preferredLanguageCode(), so codes it maps to the same one compare
    // equal.
    const QString language = l10n::preferredLanguageCode(locale.languageCode);
    for (const Locale &supported : supportedLocales()) {
        if (l10n::preferredLanguageCode(supported.languageCode) == language) return true;
    }
    return false;
}

}  // namespace ov
