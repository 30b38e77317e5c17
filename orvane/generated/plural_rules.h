#pragma once

#include <QString>

#include <memory>
#include <string_view>

#include "orvane/generated/message_lookup.h"

namespace ov::l10n {

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR plural rules of one locale name (through ICU, which falls back along the name:
// "zh_Hant_HK" uses the rules of "zh"). A name ICU does not know gets "other" for every count.
class PluralRules {
public:
    explicit PluralRules(const QString &localeName);
    ~PluralRules();
    PluralRules(const PluralRules &) = delete;
    PluralRules &operator=(const PluralRules &) = delete;

    PluralCategory select(double count) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The form that an exact count of 0, 1 or 2 takes when the forms give one; null data otherwise.
std::u16string_view exactPluralForm(const PluralForms &forms, double count);

// The form of a plural category: its own form when given, else "other" (for "two": "few", then
// "other").
std::u16string_view pluralFormFor(const PluralForms &forms, PluralCategory category);

}  // namespace ov::l10n
