#pragma once

#include <QString>
#include <QStringList>

namespace ov::host {

// How much one extraction may write: an archive that would inflate past either bound is refused
// whole, whatever its entries claim.
struct ExtractionLimits {
    qint64 maxTotalBytes = 512LL * 1024 * 1024;  // bytes written, all entries together
    qint64 maxRatio = 100;                        // bytes written per byte of archive
};

// Extraction of the zip archives that ship with the application.
class ResourceArchive {
public:
    static constexpr qsizetype kChunkSize = 16384;

    // Extracts the folder `topLevel` of `zipPath` into `targetFolder`; entries outside it are not
    // written. Entries land in a temporary folder inside the target first; only when every entry
    // came out whole (checksums verified) within the limits is the folder renamed into place,
    // replacing what was there. So a failure leaves the target as it was. Skipped entries: names
    // starting with "._", symbolic links and other special files, and paths that would leave
    // the target (absolute or with ".."). True when the folder was placed.
    static bool extract(const QString &zipPath, const QString &targetFolder, const QString &topLevel,
                        const ExtractionLimits &limits = {});
    // The paths ("<topLevel>/...") of the regular files extract() would write, read from the
    // archive's directory alone; empty when it cannot be read.
    static QStringList fileNames(const QString &zipPath, const QString &topLevel);
};

}  // namespace ov::host
