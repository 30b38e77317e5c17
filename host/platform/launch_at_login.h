#pragma once

#include <QString>

namespace ov::host {

// Starting the application at login through an XDG autostart entry.
class LaunchAtLogin {
public:
    static inline const QString kEntryFileName = QStringLiteral("corvantis-vpn.desktop");

    // `executable` is the program the entry starts; by default the running one.
    explicit LaunchAtLogin(QString executable = {});

    // $XDG_CONFIG_HOME/autostart/corvantis-vpn.desktop, with ~/.config when the variable is unset.
    static QString entryPath();

    // Writes (true) or removes (false) the entry; false when the file system refuses.
    bool setEnabled(bool enabled) const;
    // True while an entry exists that the session would start: readable and not switched off.
    bool isEnabled() const;

private:
    QString executable() const;

    QString executable_;
};

}  // namespace ov::host
