/*
 * Resolves links in the path first, then checks type, owner and write bits of the file and of each
 * folder from the root down, failing at the first mismatch.
 */
#include "owned_path.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

namespace ov::host {

bool OwnedPath::isProgramOf(const QString &path, uint owner) {
    const QByteArray canonical = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    if (canonical.isEmpty()) return false;
    struct stat st {};
    if (::lstat(canonical.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner ||
        (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    QList<QByteArray> folders{"/"};
    const QList<QByteArray> parts = canonical.split('/');
    // /usr/bin/tool yields "/", "/usr" and "/usr/bin"; the last part, the file itself, is left
    // out.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (!parts[i].isEmpty()) folders << (folders.last() == "/" ? QByteArray() : folders.last()) + '/' + parts[i];
    for (const QByteArray &folder : folders) {
        if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != owner) return false;
        const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
        // The sticky bit excuses a shared folder higher up, but not the one holding the program.
        if (othersWrite && (&folder == &folders.last() || !(st.st_mode & S_ISVTX))) return false;
    }
    return true;
}

}  // namespace ov::host
