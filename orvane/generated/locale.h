#pragma once

#include <QString>

#include <optional>

namespace ov {

// A locale as the interface knows it: a language code, and optionally a script and a country code.
// A country that is present but empty differs from an absent one: the message catalogue names the
// first by its language alone.
struct Locale {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    friend bool operator==(const Locale &, const Locale &) = default;
};

}  // namespace ov
