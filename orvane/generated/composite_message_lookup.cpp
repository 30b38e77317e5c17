/*
 * Holds the current locale and finds the text of each message in it. load() names the locale and
 * registers its catalogue, and text(), build() and plural() then fetch their message through
 * entry(). The catalogue for the current name is resolved on first use and cached until the locale
 * or the registered set changes. A message the catalogue lacks comes from English.
 */
#include "orvane/generated/composite_message_lookup.h"

#include <algorithm>
#include <iterator>

#include "orvane/generated/locale_names.h"

namespace ov::l10n {

CompositeMessageLookup &CompositeMessageLookup::shared() {
    static CompositeMessageLookup instance;
    return instance;
}

// The cached catalogue and the plural rules both belong to the old name, so both are dropped once
// the new one is set. A locale without a catalogue still becomes current.
void CompositeMessageLookup::load(const Locale &locale) {
    const QString name = canonicalizedLocale(messageLocaleName(locale));
    initializeMessages(name);
    currentLocaleName_ = name;
    loaded_ = true;
    forgetResolved();
    pluralRules_.reset();
}

// Registers a catalogue once, under its matched name and also its canonical name where that
// differs. The cache is dropped because the new entry may match a current name that found nothing
// before. Only the catalogue's address is kept, so it must outlive this object.
bool CompositeMessageLookup::initializeMessages(const QString &localeName) {
    const std::optional<QString> matched =
        resolveLocaleName(localeName, [](const QString &name) { return findExact(name) != nullptr; });
    if (!matched) return false;
    const MessageLookup &catalogue = findExact(*matched)->load();
    auto isRegistered = [this](const QString &name) {
        return std::any_of(registered_.begin(), registered_.end(), [&](const auto &r) { return r.first == name; });
    };
    if (!isRegistered(*matched)) {
        registered_.emplace_back(*matched, &catalogue);
        const QString canonical = canonicalizedLocale(*matched);
        if (!isRegistered(canonical)) registered_.emplace_back(canonical, &catalogue);
        forgetResolved();
    }
    return true;
}

QStringList CompositeMessageLookup::registeredLocaleNames() const {
    QStringList names;
    for (const auto &r : registered_) names.append(r.first);
    return names;
}

// resolved_ is separate from the pointer so that a failed search is remembered too and not
// repeated for each message.
const MessageLookup *CompositeMessageLookup::currentCatalogue() {
    if (!loaded_) return nullptr;
    if (!resolved_) {
        const MessageLookup *found = nullptr;
        resolveLocaleName(currentLocaleName_, [&](const QString &name) {
            for (const auto &r : registered_) {
                if (r.first == name) {
                    found = r.second;
                    return true;
                }
            }
            return false;
        });
        resolvedCatalogue_ = found;
        resolved_ = true;
    }
    return resolvedCatalogue_;
}

// A message of another kind counts as absent, since plural() dereferences `forms` without a check.
const Message &CompositeMessageLookup::entry(MessageKey key, MessageKind kind) {
    if (const MessageLookup *catalogue = currentCatalogue()) {
        const Message *message = catalogue->find(key);
        if (message && message->kind == kind) return *message;
    }
    // English holds every key with the kind S asks for: the generator checks both.
    return *englishMessages().find(key);
}

QString CompositeMessageLookup::text(MessageKey key) {
    return staticText(entry(key, MessageKind::Fixed).text);
}

QString CompositeMessageLookup::build(MessageKey key, QStringView argument) {
    return buildText(entry(key, MessageKind::Builder), argument);
}

QString CompositeMessageLookup::build(MessageKey key, qint64 count) {
    // Digits on the stack: the built text is the only allocation.
    char16_t digits[24];
    char16_t *const end = std::end(digits);
    char16_t *first = end;
    // Negating as unsigned also works for the smallest qint64, whose magnitude does not fit in a
    // qint64. Digits are written from the end backwards: -42 stores 2, then 4, then the sign. The
    // loop runs at least once, so 0 gives "0".
    quint64 magnitude = count < 0 ? 0 - quint64(count) : quint64(count);
    do {
        *--first = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (count < 0) *--first = u'-';
    return build(key, QStringView(first, end - first));
}

QString CompositeMessageLookup::plural(MessageKey key, double count) {
    const PluralForms &forms = *entry(key, MessageKind::Plural).forms;
    const std::u16string_view exact = exactPluralForm(forms, count);
    // Tests the pointer and not the length, so an exact form with empty text still counts as
    // found.
    if (exact.data()) return staticText(exact);
    return staticText(pluralFormFor(forms, pluralCategory(count)));
}

// The rules follow the current locale's name even when the forms come from English. They are built
// on the first plural and kept until load().
PluralCategory CompositeMessageLookup::pluralCategory(double count) {
    if (!pluralRules_) pluralRules_ = std::make_unique<PluralRules>(currentLocaleName_);
    return pluralRules_->select(count);
}

void CompositeMessageLookup::forgetResolved() {
    resolved_ = false;
    resolvedCatalogue_ = nullptr;
}

}  // namespace ov::l10n
