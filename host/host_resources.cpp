#include "host_resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ov::host {

namespace {

// The build tree's "resources" beside the executable, else `installed` relative to it.
QString resourceFolder(const QString &installed) {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir()) return beside;
    return QDir::cleanPath(bin.filePath(installed));
}

}  // namespace

QString HostResources::dataFolder() { return resourceFolder(QStringLiteral("../share/corvantis-vpn")); }

QString HostResources::programFolder() { return resourceFolder(QStringLiteral("../lib/corvantis-vpn")); }

}  // namespace ov::host
