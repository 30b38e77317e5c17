#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ov::test {

// Builds zip archives for the extraction tests, including ones no honest tool would write.
struct ZipEntry {
    enum class Kind { File, Folder, Symlink };
    QString name;
    QByteArray data;  // a symlink's target for Kind::Symlink
    Kind kind = Kind::File;
    bool deflated = false;  // compressed, for tests of what an archive inflates to
};

// Stored uncompressed unless told otherwise, so a test can find an entry's bytes in the file.
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// Flips one byte of `payload` inside the archive, so that entry fails its checksum.
bool corruptEntryData(const QString &zipPath, const QByteArray &payload);

}  // namespace ov::test
