/*
 * Reads the starting base lists from the environment or the build, and filters bases by a strict
 * URL check. installable runs isInstallable on each base and keeps the order of those that pass.
 * The environment is read again on each call, so nothing is cached.
 */
#include "orvane/net_req/endpoint_settings.h"

#include <QHostAddress>
#include <QUrl>

namespace ov {

namespace {

QStringList listFrom(const char *variable, const char *built) {
    // A variable that is set but empty still overrides the built list and gives no entries.
    const QString text = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built);
    QStringList out;
    for (const QString &entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!entry.trimmed().isEmpty()) out << entry.trimmed();
    return out;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // Only literal IP addresses parse; other names give a null address and are refused without a
    // DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QStringList EndpointSettings::apiList() { return listFrom("OV_API_LIST", OV_API_BASES); }

QStringList EndpointSettings::webList() { return listFrom("OV_WEB_LIST", OV_WEB_BASES); }

QString EndpointSettings::speedTestSite() { return QString::fromUtf8(OV_SPEED_TEST_SITE); }

bool EndpointSettings::loopbackHttpAllowed() { return qgetenv("OV_ALLOW_LOOPBACK_HTTP") == "1"; }

bool EndpointSettings::isInstallable(const QString &base) {
    if (base.isEmpty() || !base.endsWith(QLatin1Char('/'))) return false;
    const QUrl url(base, QUrl::StrictMode);
    // A query or fragment may itself end in "/" and so pass the first test.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()) && loopbackHttpAllowed();
}

QStringList EndpointSettings::installable(const QStringList &bases) {
    QStringList out;
    for (const QString &base : bases)
        if (isInstallable(base)) out << base;
    return out;
}

}  // namespace ov
