#pragma once

#include <QStringView>

#include <span>
#include <string_view>

#include "orvane/generated/message_lookup.h"

// The registry of compiled-in catalogues. The tables are generated from the messages_*.json data
// files; a further language is one more data file.
namespace ov::l10n {

struct CatalogueLoader {
    std::u16string_view name;           // registry name: "en", "zh_CN", "zh_Hant_HK"
    const MessageLookup &(*load)();     // builds the catalogue on first use and keeps it
};

// Every compiled-in catalogue, in registry order (registry names sorted: "de", "en", ...,
// "zh_CN", "zh_Hant_HK").
std::span<const CatalogueLoader> messageCatalogues();

// The English catalogue: it has every key and its texts are the defaults of every lookup.
const MessageLookup &englishMessages();

// The registry entry of exactly this name, or null.
const CatalogueLoader *findExact(QStringView name);

}  // namespace ov::l10n
