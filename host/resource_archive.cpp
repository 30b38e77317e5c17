/*
 * Lists or unpacks one top-level folder of a zip archive through libzip. Both entry points walk
 * the entries by index, clean each name with safeRelativePath() and ask kindOf() what the entry
 * is. extract() writes into a temporary folder, with one byte budget shared by all entries, and
 * calls moveIntoPlace() only after the loop ended without a failure. Early returns leave closing
 * the archive and removing the temporary folder to destructors.
 */
#include "resource_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace ov::host {

namespace {

struct ArchiveCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The entry's path relative to the target, or empty when it must not be extracted.
QString safeRelativePath(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) return {};
    QStringList parts;
    // Empty parts and "." drop out, so "a//./b/" gives "a/b"; a ".." refuses the whole name, even
    // in "a/../b", which would stay inside.
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return {};
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

enum class EntryKind { File, Folder, Special };

// Needs the raw name, since safeRelativePath() drops the trailing slash that marks a folder.
EntryKind kindOf(zip_t *za, zip_uint64_t index, const QString &name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        // Archives made on Unix keep the file mode in the upper 16 bits: 0x81A40000 gives 0x81A4,
        // octal 100644, a regular file.
        const mode_t mode = (attributes >> 16) & 0xFFFF;
        if (S_ISLNK(mode)) return EntryKind::Special;
        if (S_ISDIR(mode)) return EntryKind::Folder;
        // A mode without type bits does not tell the kind, so the name decides below.
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode)) return EntryKind::Special;
    }
    return name.endsWith(QLatin1Char('/')) ? EntryKind::Folder : EntryKind::File;
}

// Writes one entry, counting its bytes against `budget`; false when it does not come out whole or
// the budget runs out.
bool extractFile(zip_t *za, zip_uint64_t index, const QString &destination, qint64 &budget) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return false;
    // Refuses an entry by its declared size before a file is created; the loop still counts the
    // real bytes, as that size may be absent or wrong.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(budget)) return false;
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) return false;
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(za, index, 0));
    if (!entry) return false;
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk(ResourceArchive::kChunkSize, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        // libzip checks the entry's CRC when the last byte has been read and fails the read then.
        const zip_int64_t n = zip_fread(entry.get(), chunk.data(), chunk.size());
        if (n < 0) return false;
        if (n == 0) break;
        // The budget is the caller's and shrinks across entries, so many small files are bounded
        // like one big one.
        budget -= n;
        if (budget < 0) return false;  // the sizes it declared were a lie
        if (out.write(chunk.constData(), n) != n) return false;
        total += zip_uint64_t(n);
    }
    // QFile buffers its writes, so a full disk may show only at the flush.
    return (!(st.valid & ZIP_STAT_SIZE) || total == st.size) && out.flush();
}

// Bytes an archive may write: its own size times the ratio, never more than the total cap.
qint64 writeBudget(qint64 archiveBytes, const ExtractionLimits &limits) {
    const qint64 ratio = std::max<qint64>(limits.maxRatio, 1);
    // Dividing the cap instead of multiplying the size avoids overflow. With the defaults,
    // 536870912 / 100 is 5368709: an archive of 1000000 bytes may write 100000000, one of 6000000
    // gets the whole cap.
    if (archiveBytes > limits.maxTotalBytes / ratio) return limits.maxTotalBytes;
    return archiveBytes * ratio;
}

bool moveIntoPlace(const QString &extracted, const QString &destinationPath) {
    const std::filesystem::path source = QFile::encodeName(extracted).toStdString();
    const std::filesystem::path destination = QFile::encodeName(destinationPath).toStdString();
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link counts as present, and
    // remove_all() removes the link itself, not what it points to.
    if (std::filesystem::symlink_status(destination, ec).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(destination, ec);
        if (ec) return false;
    }
    std::filesystem::rename(source, destination, ec);
    return !ec;
}

}  // namespace

QStringList ResourceArchive::fileNames(const QString &zipPath, const QString &topLevel) {
    QStringList names;
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> za(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error));
    if (!za) return names;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *rawName = zip_get_name(za.get(), zip_uint64_t(i), 0);
        if (!rawName) return {};
        const QString name = QString::fromUtf8(rawName);
        if (name.startsWith(QLatin1String("._"))) continue;
        const QString relative = safeRelativePath(name);
        if (!relative.startsWith(topLevel + QLatin1Char('/'))) continue;
        if (kindOf(za.get(), zip_uint64_t(i), name) == EntryKind::File) names << relative;
    }
    return names;
}

bool ResourceArchive::extract(const QString &zipPath, const QString &targetFolder, const QString &topLevel,
                              const ExtractionLimits &limits) {
    // moveIntoPlace() deletes what is at this path, so the name must be one plain part: "ui"
    // passes; "..", "a/b" and "ui/" do not.
    if (topLevel.isEmpty() || safeRelativePath(topLevel) != topLevel || topLevel.contains(QLatin1Char('/'))) return false;
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> za(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error));
    if (!za) return false;
    qint64 budget = writeBudget(QFileInfo(zipPath).size(), limits);

    // Inside the target, so the final rename stays on one file system. The target folder must
    // already exist, as QTemporaryDir does not make missing parents.
    QTemporaryDir staging(QDir(targetFolder).filePath(QStringLiteral(".extract-XXXXXX")));
    if (!staging.isValid()) return false;
    const QDir root(staging.path());

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *rawName = zip_get_name(za.get(), zip_uint64_t(i), 0);
        if (!rawName) return false;
        const QString name = QString::fromUtf8(rawName);
        if (name.startsWith(QLatin1String("._"))) continue;
        const QString relative = safeRelativePath(name);
        if (relative.isEmpty()) continue;
        // Only the folder the archive is for: nothing else of the target is ever replaced.
        if (relative != topLevel && !relative.startsWith(topLevel + QLatin1Char('/'))) continue;
        switch (kindOf(za.get(), zip_uint64_t(i), name)) {
        case EntryKind::Special:
            continue;
        case EntryKind::Folder:
            if (!root.mkpath(relative)) return false;
            break;
        case EntryKind::File:
            if (relative == topLevel) continue;  // a file where the folder belongs
            if (!extractFile(za.get(), zip_uint64_t(i), root.filePath(relative), budget)) return false;
            break;
        }
    }
    // An archive without the folder ends up here with nothing extracted; stopping now keeps the
    // existing folder from being deleted.
    if (!QFileInfo(root.filePath(topLevel)).isDir()) return false;
    return moveIntoPlace(root.filePath(topLevel), QDir(targetFolder).filePath(topLevel));
}

}  // namespace ov::host
