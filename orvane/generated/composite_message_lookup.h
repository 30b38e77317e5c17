#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

#include "orvane/generated/locale.h"
#include "orvane/generated/message_catalogues.h"
#include "orvane/generated/plural_rules.h"

namespace ov::l10n {

// The process-wide lookup state behind `S`: the catalogues registered by loads, the current
// locale name, and the catalogue and plural rules that name resolves to (remembered until the
// next load or registration). Every text falls back to its English default: before the first
// load, when the name resolves to no catalogue, or when the catalogue lacks the key.
// UI thread only.
class CompositeMessageLookup {
public:
    static CompositeMessageLookup &shared();

    CompositeMessageLookup() = default;
    CompositeMessageLookup(const CompositeMessageLookup &) = delete;
    CompositeMessageLookup &operator=(const CompositeMessageLookup &) = delete;

    // Makes the locale current: its canonical name becomes the current locale name whether or not
    // a catalogue matches it, and a matching catalogue is registered.
    void load(const Locale &locale);

    // Registers the catalogue that the name resolves to among the compiled-in ones; false when
    // none matches (nothing is registered then).
    bool initializeMessages(const QString &localeName);

    // "en_US" until the first load.
    const QString &currentLocaleName() const { return currentLocaleName_; }
    QStringList registeredLocaleNames() const;

    // The registered catalogue the current locale name resolves to; null before the first load
    // or when none matches.
    const MessageLookup *currentCatalogue();

    QString text(MessageKey key);
    QString build(MessageKey key, QStringView argument);
    // The count is written in plain decimal digits, without grouping.
    QString build(MessageKey key, qint64 count);
    QString plural(MessageKey key, double count);

    // The CLDR plural category of the count under the current locale name.
    PluralCategory pluralCategory(double count);

private:
    const Message &entry(MessageKey key, MessageKind kind);
    void forgetResolved();

    QString currentLocaleName_ = QStringLiteral("en_US");
    bool loaded_ = false;
    std::vector<std::pair<QString, const MessageLookup *>> registered_;
    bool resolved_ = false;
    const MessageLookup *resolvedCatalogue_ = nullptr;
    std::unique_ptr<PluralRules> pluralRules_;
};

}  // namespace ov::l10n
