#pragma once

#include <QString>

namespace ov {

// The outside addresses the latency tests and the location checks use; deployment values fixed
// when the library is built. OV_DOH_RESOLVER, OV_LATENCY_ENDPOINT, OV_CONNECTIVITY_ENDPOINT and
// OV_RECORD_DOMAIN in the environment replace them (the demo points them at the stand-ins).
struct WatchEndpoints {
    QString dohResolver;           // DNS-over-HTTPS resolver with the JSON form, "https://223.5.5.5"
    QString latencyEndpoint;       // the service's latency origin the core's delay tests fetch
    QString connectivityEndpoint;  // a public URL answering 204
    QString recordDomain;          // the service's domain of the location and detour TXT records

    static WatchEndpoints standard();

    // The query URL of a record under the resolver: "<resolver>/resolve".
    QString resolveUrl() const;
    QString locationRecord() const { return QStringLiteral("geo.") + recordDomain; }
    QString detourRecord() const { return QStringLiteral("detour.") + recordDomain; }
};

}  // namespace ov
