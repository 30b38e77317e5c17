/*
 * Switches starting at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder, and reads the state back from that same file. Nothing is cached, so
 * isEnabled() follows changes made outside the application. The program's path is resolved only
 * when the entry is written.
 */
#include "launch_at_login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "host/platform/desktop_entry.h"

namespace ov::host {

LaunchAtLogin::LaunchAtLogin(QString executable) : executable_(std::move(executable)) {}

QString LaunchAtLogin::entryPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + kEntryFileName);
}

QString LaunchAtLogin::executable() const {
    return executable_.isEmpty() ? QCoreApplication::applicationFilePath() : executable_;
}

bool LaunchAtLogin::setEnabled(bool enabled) const {
    const QString path = entryPath();
    // An entry that is already gone counts as success, so disabling twice returns true.
    if (!enabled) return !QFileInfo::exists(path) || QFile::remove(path);

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Corvantis VPN\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopEntry::quoteExecArgument(executable()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    // A failed write makes commit() return false and leaves the old entry in place, so write()
    // needs no check of its own.
    return file.commit();
}

bool LaunchAtLogin::isEnabled() const {
    const auto entry = DesktopEntry::read(entryPath());
    if (!entry) return false;
    // Desktop settings switch an entry off in place rather than deleting it.
    return !entry->boolean(QStringLiteral("Hidden")) &&
           entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

}  // namespace ov::host
