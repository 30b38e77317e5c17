/*
 * Scans the compiled-in registry for an exact, case-sensitive name and returns a pointer into it.
 */
#include "orvane/generated/message_catalogues.h"

namespace ov::l10n {

const CatalogueLoader *findExact(QStringView name) {
    for (const CatalogueLoader &entry : messageCatalogues()) {
        if (name == QStringView(entry.name)) return &entry;
    }
    return nullptr;
}

}  // namespace ov::l10n
