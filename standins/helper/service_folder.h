#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace ov::standins {

// The helper's own folder: its installed programs, token, service definition, pid file and logs.
// It belongs to the helper's user and nobody else can write it or any folder on its path (a
// sticky folder such as /tmp aside), so no other user can replace what the helper runs or plant
// a link where it writes; files in it are still opened without following links.
class ServiceFolder {
public:
    // Where an installed helper keeps everything; tests and unprivileged runs name another.
    static inline const QString kDefaultPath = QStringLiteral("/var/lib/corvantisService");

    explicit ServiceFolder(QString path);

    QString path() const { return path_; }
    QString filePath(const QString &name) const;

    // Creates the folder (0755) when it is missing, then checks it.
    bool prepare(QString *error) const;
    // The folder and every folder above it are ours or root's and writable by no one else.
    bool check(QString *error) const;

    // Opens a file of the folder for appending, created with `mode` when missing; never through
    // a link, never anything but a regular file. -1 on failure.
    int openForAppend(const QString &name, mode_t mode) const;
    bool append(const QString &name, const QByteArray &bytes, mode_t mode) const;
    // Replaces a file of the folder whole: written beside it, then renamed over it.
    bool replace(const QString &name, const QByteArray &bytes, mode_t mode, QString *error) const;

    // At most `max` bytes of a regular file that is not a link; nullopt otherwise. `owner`, when
    // given, gets the file's owner.
    static std::optional<QByteArray> readSmallFile(const QString &path, qsizetype max, uid_t *owner = nullptr);

private:
    QString path_;
};

}  // namespace ov::standins
