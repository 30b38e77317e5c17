#include "resource_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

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
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return {};
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

enum class EntryKind { File, Folder, Special };

EntryKind kindOf(zip_t *za, zip_uint64_t index, const QString &name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = (attributes >> 16) & 0xFFFF;
        if (S_ISLNK(mode)) return EntryKind::Special;
        if (S_ISDIR(mode)) return EntryKind::Folder;
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode)) return EntryKind::Special;
    }
    return name.endsWith(QLatin1Char('/')) ? EntryKind::Folder : EntryKind::File;
}

bool extractFile(zip_t *za, zip_uint64_t index, const QString &destination) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return false;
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
        if (out.write(chunk.constData(), n) != n) return false;
        total += zip_uint64_t(n);
    }
    return (!(st.valid & ZIP_STAT_SIZE) || total == st.size) && out.flush();
}

bool moveIntoPlace(const QString &extracted, const QString &targetFolder) {
    const QDir from(extracted);
    for (const QString &item : from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const std::filesystem::path source = QFile::encodeName(from.filePath(item)).toStdString();
        const std::filesystem::path destination = QFile::encodeName(QDir(targetFolder).filePath(item)).toStdString();
        std::error_code ec;
        if (std::filesystem::symlink_status(destination, ec).type() != std::filesystem::file_type::not_found) {
            std::filesystem::remove_all(destination, ec);
            if (ec) return false;
        }
        std::filesystem::rename(source, destination, ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace

bool ResourceArchive::extract(const QString &zipPath, const QString &targetFolder) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> za(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error));
    if (!za) return false;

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
        switch (kindOf(za.get(), zip_uint64_t(i), name)) {
        case EntryKind::Special:
            continue;
        case EntryKind::Folder:
            if (!root.mkpath(relative)) return false;
            break;
        case EntryKind::File:
            if (!extractFile(za.get(), zip_uint64_t(i), root.filePath(relative))) return false;
            break;
        }
    }
    return moveIntoPlace(staging.path(), targetFolder);
}

}  // namespace ov::host
