#include "host_resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ov::host {

QString HostResources::dataFolder() {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir()) return beside;
    return QDir::cleanPath(bin.filePath(QStringLiteral("../share/corvantis-vpn")));
}

}  // namespace ov::host
