#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "host/endpoint_list.h"

class QNetworkAccessManager;

namespace ov::host {

class BackgroundTasks;
class HostDefaults;

// One speed measurement; 100000 ms means failed or timed out.
struct DomainSpeedResult {
    QString domain;
    double speed = 0;

    bool operator==(const DomainSpeedResult &) const = default;
};

struct EndpointProbeSettings {
    QString listPath = QStringLiteral("client/user/getIw");
    std::chrono::milliseconds listRequestTimeout{5000};
    std::chrono::milliseconds listStepLimit{8000};  // the whole endpoint-list step
    QString apiCheckPath = QStringLiteral("app/tourist/ovapiCheckak");
    QString webCheckPath = QStringLiteral("oksite.txt");
    std::chrono::milliseconds speedTestTimeout{5000};
    bool allowLoopbackHttp = false;  // accept loopback http bases from the service (stand-ins)
};

// Cancels every request registered with it; a request registered afterwards is cancelled at once.
class CancelScope : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return cancelled_; }

Q_SIGNALS:
    void cancelled();

private:
    bool cancelled_ = false;
};

// Asks the service for its endpoint list and measures every API and web endpoint concurrently,
// on the main thread without blocking it: all requests of a step run at once, and the endpoint
// list is taken from the first usable answer or given up after the step's limit.
class EndpointProber : public QObject {
    Q_OBJECT
public:
    static constexpr double kFailedSpeed = 100000;
    static inline const QString kDefaultSpeedInterval = QStringLiteral("15");
    static inline const QString kCachedApiListKey = QStringLiteral("ov_cached_api_list");
    static inline const QByteArray kUserAgent = QByteArrayLiteral("Or Vane");

    explicit EndpointProber(QObject *parent = nullptr);
    ~EndpointProber() override;

    EndpointProbeSettings &settings() { return settings_; }
    // The host's defaults unless told otherwise (tests).
    void setDefaults(HostDefaults *defaults) { defaults_ = defaults; }
    HostDefaults &defaults() const;
    // Fire-and-forget work started here (and by the owner of this prober).
    BackgroundTasks &background() const { return *background_; }

    // The full probe: endpoint list, speed tests, ranking. The answer map with `success` true
    // and `fromCache` false.
    QCoro::Task<QVariantMap> fetchAndTestAPIs(QStringList apiList, QStringList webList, bool vpnState);

    // The endpoint-list step: one request per domain, the first list with API bases wins, the
    // whole step ends after settings().listStepLimit at the latest. Stores a winning list.
    QCoro::Task<std::optional<EndpointList>> fetchEndpointList(QStringList apiDomains);
    // One endpoint-list request; nothing unless status 200 with a JSON object whose `data` is one.
    QCoro::Task<std::optional<EndpointList>> requestApiList(QString domain, QPointer<CancelScope> scope = {});

    // All domains once each, the VPN port rule applied, measured at once; in completion order.
    QCoro::Task<QList<DomainSpeedResult>> testSpeeds(QStringList apiList, QStringList webList, bool vpnState);
    // Milliseconds until the check answered as it should; kFailedSpeed on any failure.
    QCoro::Task<double> measureDomainSpeed(QString domain, std::chrono::milliseconds timeout);

    // Pure steps of the probe.
    static bool isApiDomain(const QString &domain);
    // The distinct domains of both lists, in first-seen order.
    static QStringList distinctDomains(const QStringList &apiList, const QStringList &webList);
    // While a VPN is up only default ports get through: an explicit port other than 80 or 443
    // is dropped. Domains that are no URL at all are kept (their test fails).
    static QStringList keptForVpnState(const QStringList &domains, bool vpnState);
    static QVariantMap rank(const QList<DomainSpeedResult> &results, const QStringList &testedApi,
                            const QStringList &testedWeb, const QStringList &direct, const QString &speedInterval);

private:
    struct Fetch;
    QCoro::Task<Fetch> fetch(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                             std::chrono::milliseconds timeout, QPointer<CancelScope> scope);
    static QCoro::Task<> refreshEndpointList(QPointer<EndpointProber> self, QStringList apiDomains);

    EndpointProbeSettings settings_;
    QNetworkAccessManager *network_;
    HostDefaults *defaults_ = nullptr;
    BackgroundTasks *background_;
};

}  // namespace ov::host
