#pragma once

#include <QString>

namespace ov::host {

// The desktop's handler of "corvantis:" links: an XDG application entry that opens them with
// this program ("Exec=<executable> %u"), named the default for the scheme in the user's
// mimeapps.list. A link then starts the program with the link as its argument; a running
// instance receives it over the single-instance socket. An installed copy has its menu entry for
// that (<prefix>/share/applications), so the user's own entry is only for a build tree.
class UrlSchemeHandler {
public:
    static inline const QString kScheme = QStringLiteral("corvantis");
    static inline const QString kEntryFileName = QStringLiteral("corvantis-vpn-url-handler.desktop");
    static inline const QString kMimeType = QStringLiteral("x-scheme-handler/corvantis");
    static inline const QString kInstalledEntryName = QStringLiteral("com.corvantis.vpn.desktop");

    // `executable`: the program the entry starts, by default the running one. `dataHome` and
    // `configHome`: the XDG folders, by default the user's.
    explicit UrlSchemeHandler(QString executable = {}, QString dataHome = {}, QString configHome = {});

    // <dataHome>/applications/corvantis-vpn-url-handler.desktop
    QString entryPath() const;
    QString mimeAppsPath() const;
    // <executable's folder>/../share/applications/com.corvantis.vpn.desktop
    QString installedEntryPath() const;
    // Writes the entry when it is missing or differs, and makes it the scheme's default; false
    // when the file system refuses. Beside an installed entry it writes none, and removes the
    // one an earlier run of this same program left (the default then names the installed one).
    bool install() const;

    // The link among a launch's arguments: the first that is one of ours (scheme, at most 4 KiB).
    static QString linkIn(const QStringList &arguments);
    static bool isOurLink(const QString &text);

private:
    QByteArray entry() const;
    bool removeOwnEntry() const;

    QString executable_;
    QString dataHome_;
    QString configHome_;
};

}  // namespace ov::host
