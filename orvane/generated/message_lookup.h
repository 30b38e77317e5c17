#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <string_view>

#include "orvane/generated/message_keys.h"

namespace ov::l10n {

// The forms of a plural entry; a form whose data() is null is not given ("other" always is).
struct PluralForms {
    std::u16string_view zero;
    std::u16string_view one;
    std::u16string_view two;
    std::u16string_view few;
    std::u16string_view many;
    std::u16string_view other;
};

enum class MessageKind : std::uint8_t { Missing, Fixed, Builder, Plural };

// One catalogue entry: a fixed text, a builder (the text before and after its one argument), or a
// plural. The texts are static data compiled into the library.
struct Message {
    MessageKind kind = MessageKind::Missing;
    std::u16string_view text;   // the fixed text, or a builder's text before its argument
    std::u16string_view after;  // a builder's text after its argument
    const PluralForms *forms = nullptr;  // a plural's forms

    static constexpr Message fixed(std::u16string_view text) { return {MessageKind::Fixed, text, {}, nullptr}; }
    static constexpr Message builder(std::u16string_view before, std::u16string_view after) {
        return {MessageKind::Builder, before, after, nullptr};
    }
    static constexpr Message plural(const PluralForms *forms) { return {MessageKind::Plural, {}, {}, forms}; }
};

// The catalogue of one language: its registry name and an entry (or none) per message key.
class MessageLookup {
public:
    MessageLookup(QString localeName, std::span<const Message, kMessageKeyCount> messages)
        : localeName_(std::move(localeName)), messages_(messages) {}
    MessageLookup(const MessageLookup &) = delete;
    MessageLookup &operator=(const MessageLookup &) = delete;

    const QString &localeName() const { return localeName_; }

    // The key's entry, or null when this catalogue lacks the key.
    const Message *find(MessageKey key) const {
        const Message &m = messages_[static_cast<std::size_t>(key)];
        return m.kind == MessageKind::Missing ? nullptr : &m;
    }

private:
    QString localeName_;
    std::span<const Message, kMessageKeyCount> messages_;
};

// A QString over compiled-in text; the characters are not copied.
inline QString staticText(std::u16string_view text) {
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// A builder's text with its argument in place.
QString buildText(const Message &builder, QStringView argument);

}  // namespace ov::l10n
