/*
 * Builds archives with libzip and damages them once they are finished. libzip reads the queued
 * data when the archive is closed, so writeZip depends on the caller's list until then.
 * corruptEntryData treats the result as plain bytes and can find a payload only where the archive
 * holds it uncompressed.
 */
#include "zip_fixture.h"

#include <QFile>

#include <zip.h>

#include <sys/stat.h>

namespace ov::test {

bool writeZip(const QString &path, const QList<ZipEntry> &entries) {
    QFile::remove(path);
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) return false;
    for (const ZipEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index = -1;
        if (e.kind == ZipEntry::Kind::Folder) {
            index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // zip_source_buffer does not copy: the entries list outlives zip_close below.
            zip_source_t *source = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            index = zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) {
            // Drops the queued entries without writing; with the old file already removed, a
            // failed call leaves no archive behind.
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, zip_uint64_t(index), e.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        const mode_t mode = e.kind == ZipEntry::Kind::Symlink ? (S_IFLNK | 0777)
                            : e.kind == ZipEntry::Kind::Folder ? (S_IFDIR | 0755)
                                                               : (S_IFREG | 0644);
        // The upper 16 bits carry the Unix mode: a symlink's 0120777 becomes 0xA1FF0000, which
        // tells an extractor to make a link.
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
    }
    return zip_close(za) == 0;
}

bool corruptEntryData(const QString &zipPath, const QByteArray &payload) {
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(payload);
    if (at < 0) return false;
    // Flipping one bit keeps the length, so the archive's offsets still hold.
    bytes[at] = char(bytes[at] ^ 0x20);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

}  // namespace ov::test
