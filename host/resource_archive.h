#pragma once

#include <QString>

namespace ov::host {

// Extraction of the zip archives that ship with the application.
class ResourceArchive {
public:
    static constexpr qsizetype kChunkSize = 16384;

    // Extracts `zipPath` into `targetFolder`. Entries land in a temporary folder inside the target
    // first; only when every entry came out whole (checksums verified) are its top-level items
    // renamed into place, replacing what was there. So a failure leaves the target as it was.
    // Skipped entries: names starting with "._", symbolic links and other special files, and
    // paths that would leave the target (absolute or with ".."). True when everything was placed.
    static bool extract(const QString &zipPath, const QString &targetFolder);
};

}  // namespace ov::host
