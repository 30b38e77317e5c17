/*
 * Tells whether the running executable lies under one of the given roots, and finds the folder of
 * the shipped programs from the executable's own place.
 */
#include "orvane/ovsingbox/install_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ov {

InstallLocation::InstallLocation(QStringList roots, QString executable)
    : roots_(std::move(roots)), executable_(std::move(executable)) {}

InstallLocation InstallLocation::standard() {
    return InstallLocation({QStringLiteral(OV_INSTALL_PREFIX), QStringLiteral(OV_BUILD_TREE)},
                           QCoreApplication::applicationFilePath());
}

bool InstallLocation::isInstalled() const {
    // Links resolved on both sides, so neither a link into the prefix nor one out of it decides.
    const QString executable = QFileInfo(executable_).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist.
    if (executable.isEmpty()) return false;
    for (const QString &root : roots_) {
        const QString canonical = QFileInfo(root).canonicalFilePath();
        // A missing root must be skipped: its empty path would become the prefix "/", which every
        // executable matches.
        if (canonical.isEmpty()) continue;
        // The closing slash keeps "/opt/app" from matching "/opt/app-old/bin/x".
        const QString prefix = canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
        if (executable.startsWith(prefix)) return true;
    }
    return false;
}

QString AppResources::folder() {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir()) return beside;
    // From "/usr/bin" this gives "/usr/lib/corvantis-vpn"; whether the folder exists is not
    // checked.
    return QDir::cleanPath(bin.filePath(QStringLiteral("../lib/corvantis-vpn")));
}

}  // namespace ov
