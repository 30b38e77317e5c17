#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace ov {

// The one rule for addresses that service content asks the client to open (portal entries and
// banners, notice bodies, community links): an address beginning with "/" names an in-app
// page, and only the pages listed here open; "/client_help_web" opens the support page; any
// other address opens in the default application only when it is an http, https or mailto
// link. Everything else does nothing.
class LinkPolicy {
public:
    enum class Action { Nothing, Route, Support, External };

    static inline const QString kSupportAddress = QStringLiteral("/client_help_web");
    static const QStringList &allowedRoutes();

    // What opening `address` would do.
    static Action classify(const QString &address);
    // The link an External address opens; invalid for any other.
    static QUrl externalUrl(const QString &address);

    // Opens `address` by the rule; answers what it did (External only when the desktop took the
    // link).
    static Action open(const QString &address);
    // Opens `address` only when it is an External one; false otherwise or when the desktop
    // cannot open it (the link is then copied and the user told).
    static bool openExternal(const QString &address);
    // The support page, for the signed-in account when there is one.
    static void supportChat();
};

}  // namespace ov
