#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace ov::host {

// Which base URLs may be installed from the network: the session token travels to them, so only
// https bases with a host, ending in "/". Loopback http is accepted only when a test or the demo
// says so (the stand-ins speak plain http).
class EndpointFilter {
public:
    static constexpr char kAllowLoopbackHttpVariable[] = "OV_ALLOW_LOOPBACK_HTTP";

    explicit EndpointFilter(bool allowLoopbackHttp = false) : allowLoopbackHttp_(allowLoopbackHttp) {}

    // True when OV_ALLOW_LOOPBACK_HTTP is "1" (tests and the demo only).
    static bool loopbackHttpAllowedByEnvironment();

    bool accepts(const QString &base) const;
    QStringList filtered(const QStringList &bases) const;

private:
    bool allowLoopbackHttp_;
};

// The service's endpoint list, as "client/user/getIw" answers it under `data`.
struct EndpointList {
    QStringList api;
    QStringList web;  // the service's `website`
    QStringList direct;
    std::optional<QString> speedInterval;

    // A missing or mistyped list counts as empty, a non-text `speedInterval` as none. API and
    // web bases the filter refuses are dropped; so are empty `direct` entries.
    static EndpointList fromServiceData(const QJsonObject &data, const EndpointFilter &filter);

    // The stored form {api, web, direct, speedInterval}, "15" standing in for no interval.
    QVariantMap toStored() const;

    bool operator==(const EndpointList &) const = default;
};

// Reads of stored and received maps that check each member's kind.
namespace StoredValue {
// The value as a list of texts, or nothing when it is not one.
std::optional<QStringList> textList(const QVariant &value);
// The value as a text, or nothing when it is not one.
std::optional<QString> text(const QVariant &value);
}  // namespace StoredValue

}  // namespace ov::host
