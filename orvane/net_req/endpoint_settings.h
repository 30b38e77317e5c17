#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// Where the service is reached before the host has tested anything: the build's API and web
// bases (or OV_API_LIST / OV_WEB_LIST, comma-separated, for tests and the demo), and which bases
// may be installed from an answer of the host. Those come from the network in the end and the
// session token travels to them, so only https bases with a host, ending in "/" are taken;
// loopback http too when OV_ALLOW_LOOPBACK_HTTP is "1" (the stand-ins speak plain http).
class EndpointSettings {
public:
    static QStringList apiList();
    static QStringList webList();
    // The outside site whose response time ovTestGoogle measures.
    static QString speedTestSite();

    static bool loopbackHttpAllowed();
    static bool isInstallable(const QString &base);
    static QStringList installable(const QStringList &bases);
};

}  // namespace ov
