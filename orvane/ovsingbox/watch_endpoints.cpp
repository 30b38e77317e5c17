/*
 * Takes each address from the environment, or else from the built-in macro, and derives the
 * resolver's query URL.
 */
#include "orvane/ovsingbox/watch_endpoints.h"

namespace ov {

namespace {

QString readEnv(const char *name, const char *fallback) {
    const QString value = qEnvironmentVariable(name);
    // A variable set to nothing counts as unset, so it cannot blank an address.
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

WatchEndpoints WatchEndpoints::standard() {
    return {readEnv("OV_DOH_RESOLVER", OV_DOH_RESOLVER), readEnv("OV_LATENCY_ENDPOINT", OV_LATENCY_ENDPOINT),
            readEnv("OV_CONNECTIVITY_ENDPOINT", OV_CONNECTIVITY_ENDPOINT),
            readEnv("OV_RECORD_DOMAIN", OV_RECORD_DOMAIN)};
}

QString WatchEndpoints::resolveUrl() const {
    // Trims a copy: "r//" gives "r/resolve" and dohResolver stays as set.
    QString base = dohResolver;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/resolve");
}

}  // namespace ov
