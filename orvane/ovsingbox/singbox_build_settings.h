#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// Outside endpoints the configuration build names, fixed when the library is built.
class SingboxBuildSettings {
public:
    // The handshake domain when the account record names none.
    static QString defaultHandshakeDomain();
    // The public connectivity check, forced through the proxy until the user edits that list.
    static QString connectivityCheckDomain();
    // The two content-delivery domains of the "cn3" rules, in order.
    static QStringList cn3Domains();
    // The resolver of the mainland-China mode when the account record names none.
    static QString chinaModeDns();
    // The BitTorrent proxy server when the account record names none.
    static QString bttProxyServer();
};

}  // namespace ov
