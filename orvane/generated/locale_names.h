#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

#include "orvane/generated/locale.h"

// Locale names of the message catalogue ("en", "zh_CN", "zh_Hant_HK") and how a name finds a
// catalogue. They are built from the locale's own parts, never from QLocale, which fills in
// likely subtags of its own.
namespace ov::l10n {

// The preferred form of a language code: deprecated codes are replaced ("iw" reads as "he").
QString preferredLanguageCode(const QString &code);

// Language, script and country joined by "_" (the present parts only); a present but empty
// country gives the language alone.
QString messageLocaleName(const Locale &locale);

// Language and a short country joined by "_" with the country in upper case ("zh-cn" ->
// "zh_CN"); names whose language is not two letters, and longer regions, stay as they are.
QString canonicalizedLocale(const QString &name);

// Language and region without the script ("zh_Hans_CN" -> "zh_CN"); other names unchanged.
QString languageAndRegion(const QString &name);

// The language alone, in lower case ("en_US" -> "en").
QString shortLocale(const QString &name);

// The first of the name, its canonical form, its language-and-region form and its language-only
// form for which `exists` holds; none when no candidate does.
std::optional<QString> resolveLocaleName(const QString &name, const std::function<bool(const QString &)> &exists);

// The locale a catalogue name stands for: "zh_Hant_HK" -> zh, Hant, HK; "zh_CN" -> zh, CN.
Locale localeFromName(QStringView name);

}  // namespace ov::l10n
