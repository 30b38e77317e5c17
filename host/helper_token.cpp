/*
 * Makes, reads and replaces a random secret kept as hex text in a file. A fresh token is written
 * under one name and commit() renames it over the other, so a reader finds either the old token or
 * the new one, complete.
 */
#include "helper_token.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/rand.h>

#include <cstdio>

namespace ov::host {

QString HelperToken::write(const QString &path) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    // Set on the temporary file before any byte is written, so the token is never readable by others.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return {};
    if (file.write(token) != token.size() || !file.commit()) return {};
    return QString::fromLatin1(token);
}

bool HelperToken::commit(const QString &newPath, const QString &path) {
    // rename() replaces an existing target; when it fails, the token at `path` stays.
    return ::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(path).constData()) == 0;
}

QString HelperToken::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

}  // namespace ov::host
