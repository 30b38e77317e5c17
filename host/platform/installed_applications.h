#pragma once

#include <QStringList>

namespace ov::host {

// The installed applications as the executable names their desktop entries start; these
// names become process rules.
class InstalledApplications {
public:
    // The XDG "applications" folders, most important first: the data home, then the data dirs.
    static QStringList defaultFolders();

    // Reads the top level of each folder (hidden entries and subfolders left out) in name order.
    // An entry shadows a same-named one in a later folder; entries that are malformed, hidden,
    // not applications or without a program are skipped; each name appears once.
    static QStringList namesIn(const QStringList &folders);
};

}  // namespace ov::host
