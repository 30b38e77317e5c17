#include "endpoint_prober.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

#include "engine/clock.h"
#include "host/background_tasks.h"
#include "host/host_defaults.h"
#include "host/log.h"

namespace ov::host {

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct ProbeDeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

QString millis(qint64 nsecs) { return QString::number(double(nsecs) / 1e6, 'f', 2); }

bool isHttpUrl(const QUrl &url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// The children of one step report here; the step is decided once: by its first usable answer,
// when every child has reported, or by the step's timer. Deciding cancels the children left.
class StepLatch : public QObject {
    Q_OBJECT
public:
    explicit StepLatch(int children) : pending_(children), scope_(new CancelScope(this)) {}

    CancelScope *scope() const { return scope_; }
    bool isDecided() const { return decided_; }

    void childDone() {
        if (--pending_ <= 0) decide();
    }
    void decide() {
        if (decided_) return;
        decided_ = true;
        limit_.stop();
        scope_->cancel();
        Q_EMIT decided();
    }
    void limit(std::chrono::milliseconds limit) {
        limit_.start(limit, [this] {
            timedOut_ = true;
            decide();
        });
    }
    bool timedOut() const { return timedOut_; }

Q_SIGNALS:
    void decided();

private:
    int pending_;
    bool decided_ = false;
    bool timedOut_ = false;
    CancelScope *scope_;
    ClockTimer limit_;
};

QCoro::Task<> awaitDecision(std::shared_ptr<StepLatch> latch) {
    if (!latch->isDecided()) co_await qCoro(latch.get(), &StepLatch::decided);
}

struct ListRace {
    std::shared_ptr<StepLatch> latch;
    std::optional<EndpointList> winner;
};

QCoro::Task<> askForList(QPointer<EndpointProber> prober, QString domain, std::shared_ptr<ListRace> race) {
    std::optional<EndpointList> list;
    if (prober) {
        auto asking = prober->requestApiList(domain, race->latch->scope());
        list = co_await asking;
    }
    // A cancelled loser's answer never counts.
    if (race->latch->isDecided()) co_return;
    if (list && !list->api.isEmpty()) {
        race->winner = std::move(list);
        race->latch->decide();
        co_return;
    }
    race->latch->childDone();
}

QCoro::Task<> measureOne(QPointer<EndpointProber> prober, QString domain, std::chrono::milliseconds timeout,
                         std::shared_ptr<StepLatch> latch, std::shared_ptr<QList<DomainSpeedResult>> results) {
    double speed = EndpointProber::kFailedSpeed;
    if (prober) {
        auto measuring = prober->measureDomainSpeed(domain, timeout);
        speed = co_await measuring;
    }
    results->append({domain, speed});
    latch->childDone();
}

}  // namespace

void CancelScope::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    Q_EMIT cancelled();
}

struct EndpointProber::Fetch {
    bool answered = false;  // an HTTP answer came back
    int status = 0;
    QByteArray body;
    QString error;
};

EndpointProber::EndpointProber(QObject *parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), background_(new BackgroundTasks(this)) {}

EndpointProber::~EndpointProber() = default;

HostDefaults &EndpointProber::defaults() const { return defaults_ ? *defaults_ : HostDefaults::standard(); }

bool EndpointProber::isApiDomain(const QString &domain) { return domain.contains(QLatin1String("api")); }

QStringList EndpointProber::distinctDomains(const QStringList &apiList, const QStringList &webList) {
    QStringList all;
    for (const QStringList *list : {&apiList, &webList})
        for (const QString &domain : *list)
            if (!all.contains(domain)) all << domain;
    return all;
}

QStringList EndpointProber::keptForVpnState(const QStringList &domains, bool vpnState) {
    if (!vpnState) return domains;
    QStringList kept;
    for (const QString &domain : domains) {
        const QUrl url(domain, QUrl::StrictMode);
        const int port = url.port();
        if (!url.isValid() || port == -1 || port == 80 || port == 443) kept << domain;
    }
    return kept;
}

QVariantMap EndpointProber::rank(const QList<DomainSpeedResult> &results, const QStringList &testedApi,
                                 const QStringList &testedWeb, const QStringList &direct,
                                 const QString &speedInterval) {
    QList<DomainSpeedResult> apis;
    QList<DomainSpeedResult> webs;
    for (const DomainSpeedResult &r : results) (isApiDomain(r.domain) ? apis : webs).append(r);
    // Stable: equal speeds (the failures among them) keep their completion order.
    const auto faster = [](const DomainSpeedResult &a, const DomainSpeedResult &b) { return a.speed < b.speed; };
    std::stable_sort(apis.begin(), apis.end(), faster);
    std::stable_sort(webs.begin(), webs.end(), faster);
    const auto domainsOf = [](const QList<DomainSpeedResult> &part, const QStringList &tested) {
        if (part.isEmpty()) return tested;
        QStringList out;
        for (const DomainSpeedResult &r : part) out << r.domain;
        return out;
    };
    return {{QStringLiteral("api"), domainsOf(apis, testedApi)},
            {QStringLiteral("web"), domainsOf(webs, testedWeb)},
            {QStringLiteral("direct"), direct},
            {QStringLiteral("speedInterval"), speedInterval},
            {QStringLiteral("success"), true},
            {QStringLiteral("fromCache"), false}};
}

QCoro::Task<QVariantMap> EndpointProber::fetchAndTestAPIs(QStringList apiList, QStringList webList, bool vpnState) {
    QElapsedTimer clock;
    clock.start();
    qCInfo(lcProbe, "probe: start (%lld API, %lld web domains, VPN %s)", qlonglong(apiList.size()),
           qlonglong(webList.size()), vpnState ? "up" : "down");
    QPointer<EndpointProber> self(this);

    QStringList api = apiList;
    QStringList web = webList;
    QStringList direct;
    QString speedInterval = kDefaultSpeedInterval;

    const std::optional<QVariantMap> stored = defaults().map(kCachedApiListKey);
    const std::optional<QStringList> storedApi = stored ? StoredValue::textList(stored->value("api")) : std::nullopt;
    const std::optional<QStringList> storedWeb = stored ? StoredValue::textList(stored->value("web")) : std::nullopt;
    const std::optional<QString> storedInterval =
        stored ? StoredValue::text(stored->value("speedInterval")) : std::nullopt;
    if (storedApi && storedWeb) {
        qCInfo(lcProbe, "probe: endpoint list read from %s", qUtf8Printable(kCachedApiListKey));
        api = *storedApi;
        if (!storedWeb->isEmpty()) web = *storedWeb;
        direct = StoredValue::textList(stored->value("direct")).value_or(QStringList());
        speedInterval = storedInterval.value_or(kDefaultSpeedInterval);
        // Refreshed for the next probe; this one goes on with the stored list.
        background_->run(refreshEndpointList(self, apiList), QStringLiteral("endpoint list refresh"));
    } else {
        auto listing = fetchEndpointList(apiList);
        const std::optional<EndpointList> list = co_await listing;
        if (!self) co_return rank({}, api, web, direct, speedInterval);
        if (list && !list->api.isEmpty()) {
            api = list->api;
            if (!list->web.isEmpty()) web = list->web;
            direct = list->direct;
            speedInterval = list->speedInterval.value_or(kDefaultSpeedInterval);
        } else if (storedInterval) {
            speedInterval = *storedInterval;
        }
    }

    auto testing = testSpeeds(api, web, vpnState);
    const QList<DomainSpeedResult> results = co_await testing;
    const QVariantMap ranked = rank(results, api, web, direct, speedInterval);
    qCInfo(lcProbe, "probe: done in %s ms", qUtf8Printable(millis(clock.nsecsElapsed())));
    co_return ranked;
}

QCoro::Task<> EndpointProber::refreshEndpointList(QPointer<EndpointProber> self, QStringList apiDomains) {
    if (!self) co_return;
    auto listing = self->fetchEndpointList(std::move(apiDomains));
    co_await listing;
}

QCoro::Task<std::optional<EndpointList>> EndpointProber::fetchEndpointList(QStringList apiDomains) {
    QElapsedTimer clock;
    clock.start();
    qCInfo(lcProbe, "endpoint list: asking %lld domains", qlonglong(apiDomains.size()));
    QPointer<EndpointProber> self(this);

    auto race = std::make_shared<ListRace>();
    race->latch = std::make_shared<StepLatch>(int(apiDomains.size()));
    if (apiDomains.isEmpty()) race->latch->decide();
    else race->latch->limit(settings_.listStepLimit);
    for (const QString &domain : apiDomains) askForList(self, domain, race);

    auto deciding = awaitDecision(race->latch);
    co_await deciding;
    const std::optional<EndpointList> winner = race->winner;
    const QString elapsed = millis(clock.nsecsElapsed());
    if (!winner) {
        qCInfo(lcProbe, "endpoint list: none after %s ms%s", qUtf8Printable(elapsed),
               race->latch->timedOut() ? " (step limit reached)" : "");
        co_return std::nullopt;
    }
    qCInfo(lcProbe, "endpoint list: %lld API, %lld web, %lld direct after %s ms: %s", qlonglong(winner->api.size()),
           qlonglong(winner->web.size()), qlonglong(winner->direct.size()), qUtf8Printable(elapsed),
           qUtf8Printable(winner->api.join(QLatin1String(", "))));
    if (self) {
        self->defaults().setMap(kCachedApiListKey, winner->toStored());
        qCInfo(lcProbe, "endpoint list: stored under %s", qUtf8Printable(kCachedApiListKey));
    }
    co_return winner;
}

QCoro::Task<std::optional<EndpointList>> EndpointProber::requestApiList(QString domain, QPointer<CancelScope> scope) {
    const QUrl url(domain + settings_.listPath, QUrl::StrictMode);
    if (!isHttpUrl(url)) co_return std::nullopt;
    const EndpointFilter filter(settings_.allowLoopbackHttp);
    auto fetching = fetch(url, {{"User-Agent", kUserAgent}, {"orvane", "1"}}, settings_.listRequestTimeout, scope);
    const Fetch answer = co_await fetching;
    if (!answer.answered || answer.status != 200) co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    if (!doc.isObject() || !data.isObject()) co_return std::nullopt;
    co_return EndpointList::fromServiceData(data.toObject(), filter);
}

QCoro::Task<QList<DomainSpeedResult>> EndpointProber::testSpeeds(QStringList apiList, QStringList webList,
                                                                  bool vpnState) {
    QElapsedTimer clock;
    clock.start();
    const QStringList all = distinctDomains(apiList, webList);
    const QStringList kept = keptForVpnState(all, vpnState);
    qCInfo(lcProbe, "speed tests: %lld domains, %lld after the VPN port rule", qlonglong(all.size()),
           qlonglong(kept.size()));

    auto results = std::make_shared<QList<DomainSpeedResult>>();
    auto latch = std::make_shared<StepLatch>(int(kept.size()));
    if (kept.isEmpty()) latch->decide();
    QPointer<EndpointProber> self(this);
    for (const QString &domain : kept) measureOne(self, domain, settings_.speedTestTimeout, latch, results);
    auto finishing = awaitDecision(latch);
    co_await finishing;

    const auto succeeded = std::count_if(results->cbegin(), results->cend(),
                                         [](const DomainSpeedResult &r) { return r.speed < kFailedSpeed; });
    qCInfo(lcProbe, "speed tests: %lld succeeded, %lld failed in %s ms", qlonglong(succeeded),
           qlonglong(results->size() - succeeded), qUtf8Printable(millis(clock.nsecsElapsed())));
    co_return *results;
}

QCoro::Task<double> EndpointProber::measureDomainSpeed(QString domain, std::chrono::milliseconds timeout) {
    const bool api = isApiDomain(domain);
    const QUrl url(domain + (api ? settings_.apiCheckPath : settings_.webCheckPath), QUrl::StrictMode);
    if (!isHttpUrl(url)) {
        qCInfo(lcProbe, "speed %s: not a URL ✗", qUtf8Printable(domain));
        co_return kFailedSpeed;
    }
    QElapsedTimer clock;
    clock.start();
    auto fetching = fetch(url, {{"User-Agent", kUserAgent}}, timeout, {});
    const Fetch answer = co_await fetching;
    bool ok = answer.answered && answer.status == 200;
    if (ok && api) {
        // The check's `code` must be the number 200; the text "200" does not count.
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
        const QJsonValue code = doc.object().value(QLatin1String("code"));
        ok = doc.isObject() && code.isDouble() && code.toInteger(-1) == 200;
    }
    if (!ok) {
        const QString why = answer.answered ? QStringLiteral("status %1 or unexpected body").arg(answer.status)
                                            : answer.error;
        qCInfo(lcProbe, "speed %s: failed (%s) ✗", qUtf8Printable(domain), qUtf8Printable(why));
        co_return kFailedSpeed;
    }
    const double speed = double(clock.nsecsElapsed()) / 1e6;
    qCInfo(lcProbe, "speed %s: %.2f ms ✓", qUtf8Printable(domain), speed);
    co_return speed;
}

QCoro::Task<EndpointProber::Fetch> EndpointProber::fetch(QUrl url, Headers headers, std::chrono::milliseconds timeout,
                                                         QPointer<CancelScope> scope) {
    Fetch outcome;
    if (scope && scope->isCancelled()) {
        outcome.error = QStringLiteral("cancelled");
        co_return outcome;
    }
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply *reply = network_->get(request);
    const std::unique_ptr<QNetworkReply, ProbeDeleteLater> owned(reply);

    // Our own timer, so that a time-out is told apart from a cancellation.
    auto timedOut = std::make_shared<bool>(false);
    ClockTimer limit;
    limit.start(timeout, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    if (scope) connect(scope, &CancelScope::cancelled, reply, &QNetworkReply::abort);

    co_await reply;
    limit.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut) {
        outcome.error = QStringLiteral("timed out after %1 ms").arg(timeout.count());
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        outcome.error = QStringLiteral("cancelled");
    } else if (status.isValid() && (reply->error() == QNetworkReply::NoError || reply->error() >= QNetworkReply::ContentAccessDenied)) {
        // An HTTP answer, whatever its status.
        outcome.answered = true;
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
    } else {
        outcome.error = reply->errorString();
    }
    co_return outcome;
}

}  // namespace ov::host

#include "endpoint_prober.moc"

#include "moc_endpoint_prober.cpp"
