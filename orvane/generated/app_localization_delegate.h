#pragma once

#include <QList>

#include "orvane/generated/locale.h"
#include "orvane/generated/s.h"

namespace ov {

// The catalogue's entry for the application root: the locales it supports and the load of one.
class AppLocalizationDelegate {
public:
    // "en" first, then every other compiled-in catalogue in registry order ("de", "es", ...,
    // language "zh" with country "CN", language "zh" with script "Hant" and country "HK").
    static QList<Locale> supportedLocales();

    // True when a supported locale has the same language code; script and country are not
    // compared, so "zh" with country "TW" is supported.
    static bool isSupported(const Locale &locale);

    static const S &load(const Locale &locale) { return S::load(locale); }
};

}  // namespace ov
