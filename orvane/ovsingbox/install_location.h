#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// Whether the application runs from where it is installed: the executable lies under the
// configured install prefix. A build tree counts as installed too (tests and the demo run there).
class InstallLocation {
public:
    InstallLocation(QStringList roots, QString executable);
    // The build's install prefix and build tree, and the running executable.
    static InstallLocation standard();

    bool isInstalled() const;

private:
    QStringList roots_;
    QString executable_;
};

// Where the helper and core programs ship: "resources" beside the executable in a build tree,
// else "<prefix>/lib/corvantis-vpn".
class AppResources {
public:
    static QString folder();
};

}  // namespace ov
