/*
 * Turns a Locale into a catalogue name and back, and matches a name to a catalogue by trying
 * looser and looser spellings of it. resolveLocaleName drives the rewriting helpers and leaves the
 * test of each candidate to its caller. The functions keep no state; they accept both "_" and "-"
 * when taking a name apart but join with "_".
 */
#include "orvane/generated/locale_names.h"

#include <QStringList>

namespace ov::l10n {

namespace {

bool isSeparator(QChar c) { return c == u'_' || c == u'-'; }

QStringList splitName(const QString &name) {
    QStringList parts;
    qsizetype start = 0;
    // Running one step past the last character closes the final part, so even an empty name yields
    // one (empty) part and parts.at(0) is valid.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name.at(i))) {
            parts.append(name.mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

QString preferredLanguageCode(const QString &code) {
    struct Replacement {
        const char16_t *deprecated;
        const char16_t *preferred;
    };
    static constexpr Replacement kReplacements[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    };
    for (const Replacement &r : kReplacements) {
        if (code == QStringView(r.deprecated)) return QString::fromUtf16(r.preferred);
    }
    return code;
}

QString messageLocaleName(const Locale &locale) {
    const QString language = preferredLanguageCode(locale.languageCode);
    // Returning here drops the script as well: zh, Hant and an empty country give "zh".
    if (locale.countryCode && locale.countryCode->isEmpty()) return language;
    QString name = language;
    if (locale.scriptCode) name += u'_' + *locale.scriptCode;
    if (locale.countryCode) name += u'_' + *locale.countryCode;
    return name;
}

QString canonicalizedLocale(const QString &name) {
    if (name.size() < 5 || !isSeparator(name.at(2))) return name;
    QString region = name.mid(3);
    // A longer rest keeps its case, so a script is not upper-cased: "zh-Hant" becomes "zh_Hant".
    if (region.size() <= 3) region = region.toUpper();
    return name.left(2) + u'_' + region;
}

QString languageAndRegion(const QString &name) {
    const QStringList parts = splitName(name);
    if (parts.size() != 3 || parts.at(1).size() != 4) return name;
    return canonicalizedLocale(parts.at(0) + u'_' + parts.at(2));
}

QString shortLocale(const QString &name) {
    if (name.size() < 2) return name;
    qsizetype separator = name.indexOf(u'_');
    if (separator < 0) separator = name.indexOf(u'-');
    return (separator < 0 ? name : name.left(separator)).toLower();
}

std::optional<QString> resolveLocaleName(const QString &name, const std::function<bool(const QString &)> &exists) {
    // Most specific first: "zh_Hant_TW" is tried twice (its canonical form is the same), then
    // "zh_TW", then "zh".
    for (const QString &candidate : {name, canonicalizedLocale(name), languageAndRegion(name), shortLocale(name)}) {
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

Locale localeFromName(QStringView name) {
    const QStringList parts = splitName(name.toString());
    Locale locale{parts.at(0), std::nullopt, std::nullopt};
    if (parts.size() == 2) {
        locale.countryCode = parts.at(1);
    } else if (parts.size() >= 3) {
        locale.scriptCode = parts.at(1);
        locale.countryCode = parts.at(2);
    }
    return locale;
}

}  // namespace ov::l10n
