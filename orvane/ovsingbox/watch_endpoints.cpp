#include "orvane/ovsingbox/watch_endpoints.h"

namespace ov {

namespace {

QString envOr(const char *name, const char *fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

WatchEndpoints WatchEndpoints::standard() {
    return {envOr("OV_DOH_RESOLVER", OV_DOH_RESOLVER), envOr("OV_LATENCY_ENDPOINT", OV_LATENCY_ENDPOINT),
            envOr("OV_CONNECTIVITY_ENDPOINT", OV_CONNECTIVITY_ENDPOINT), envOr("OV_RECORD_DOMAIN", OV_RECORD_DOMAIN)};
}

QString WatchEndpoints::resolveUrl() const {
    QString base = dohResolver;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/resolve");
}

}  // namespace ov
