/*
 * Turns folders of desktop entries into a list of executable names. Folders are walked in the
 * given order, and each entry that is not shadowed is parsed and reduced to the file name of its
 * program, or to an empty string that the caller drops. Two sets carry over from folder to folder,
 * one of entry file names and one of results.
 */
#include "installed_applications.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include "host/platform/desktop_entry.h"

namespace ov::host {

namespace {

const QString kSuffix = QStringLiteral(".desktop");

QString executableNameOf(const QString &path) {
    const auto entry = DesktopEntry::read(path);
    if (!entry) return {};
    if (entry->value(QStringLiteral("Type")) != QLatin1String("Application")) return {};
    if (entry->boolean(QStringLiteral("Hidden")) || entry->boolean(QStringLiteral("NoDisplay"))) return {};
    const QString exec = entry->value(QStringLiteral("Exec"));
    if (exec.isEmpty()) return {};
    const auto args = DesktopEntry::splitExec(exec);
    if (!args) return {};
    // An Exec of "env A=1 /usr/bin/foo %U" comes out as "foo".
    return QFileInfo(DesktopEntry::programOf(*args)).fileName();
}

}  // namespace

QStringList InstalledApplications::defaultFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QStringList InstalledApplications::namesIn(const QStringList &folders) {
    QStringList names;
    QSet<QString> seenEntries;
    QSet<QString> seenNames;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // Without QDir::Hidden dot entries stay out; without QDir::System so do FIFOs and sockets.
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &file : files) {
            if (!file.endsWith(kSuffix) || file.size() == kSuffix.size()) continue;
            if (seenEntries.contains(file)) continue;  // shadowed by an earlier folder's entry
            // Recorded before the entry is read, so that one with Hidden=true also suppresses its
            // namesake in a later folder.
            seenEntries.insert(file);
            const QString name = executableNameOf(dir.filePath(file));
            if (name.isEmpty() || seenNames.contains(name)) continue;
            seenNames.insert(name);
            names << name;
        }
    }
    return names;
}

}  // namespace ov::host
