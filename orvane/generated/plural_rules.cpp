/*
 * Maps a count to a plural category through ICU, and picks a text from an entry's forms either by
 * exact count or by category. PluralRules only names the category; the two free functions look at
 * the forms and need no locale. A missing category form ends at "other", while a missing exact
 * form returns null data for the caller to test.
 */
#include "orvane/generated/plural_rules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

namespace ov::l10n {

struct PluralRules::Impl {
    std::unique_ptr<icu::PluralRules> rules;
};

PluralRules::PluralRules(const QString &localeName) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    impl_->rules.reset(icu::PluralRules::forLocale(locale, status));
    // Without rules, select answers Other for every count instead of failing.
    if (U_FAILURE(status)) impl_->rules.reset();
}

// Defined here because deleting Impl needs its complete type.
PluralRules::~PluralRules() = default;

PluralCategory PluralRules::select(double count) const {
    if (!impl_->rules) return PluralCategory::Other;
    const icu::UnicodeString keyword = impl_->rules->select(count);
    if (keyword == icu::UnicodeString(u"zero")) return PluralCategory::Zero;
    if (keyword == icu::UnicodeString(u"one")) return PluralCategory::One;
    if (keyword == icu::UnicodeString(u"two")) return PluralCategory::Two;
    if (keyword == icu::UnicodeString(u"few")) return PluralCategory::Few;
    if (keyword == icu::UnicodeString(u"many")) return PluralCategory::Many;
    return PluralCategory::Other;
}

namespace {
// An empty text with non-null data counts as given.
bool given(std::u16string_view form) { return form.data() != nullptr; }
}  // namespace

std::u16string_view exactPluralForm(const PluralForms &forms, double count) {
    // The comparison is exact, so 1.5 matches none of these forms.
    if (count == 0 && given(forms.zero)) return forms.zero;
    if (count == 1 && given(forms.one)) return forms.one;
    if (count == 2 && given(forms.two)) return forms.two;
    return {};
}

std::u16string_view pluralFormFor(const PluralForms &forms, PluralCategory category) {
    switch (category) {
    case PluralCategory::Zero:
        return given(forms.zero) ? forms.zero : forms.other;
    case PluralCategory::One:
        return given(forms.one) ? forms.one : forms.other;
    case PluralCategory::Two:
        return given(forms.two) ? forms.two : given(forms.few) ? forms.few : forms.other;
    case PluralCategory::Few:
        return given(forms.few) ? forms.few : forms.other;
    case PluralCategory::Many:
        return given(forms.many) ? forms.many : forms.other;
    case PluralCategory::Other:
        break;
    }
    return forms.other;
}

}  // namespace ov::l10n
