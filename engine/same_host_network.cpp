/*
 * Sends requests whose redirects are left to the caller, and works out the next request of a
 * chain. A caller sends a hop, waits for the reply, then passes both to nextHop(), which checks
 * the target against the address just sent and gives the hop to send next. An empty result ends
 * the chain, and a property on the reply tells a refused redirect from an ordinary answer. Hops
 * are not counted here, so the caller must apply kMaxHops.
 */
#include "same_host_network.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>

namespace ov::engine {

namespace {

// Stores nothing and offers nothing: a cookie set by one answer never rides on a later request.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

int defaultPort(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

SameHostNetwork::SameHostNetwork(QObject *parent) : QNetworkAccessManager(parent) {
    setCookieJar(new NoCookieJar(this));
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool SameHostNetwork::isSameHostRedirect(const QUrl &from, const QUrl &to) {
    if (!from.isValid() || !to.isValid() || to.host().isEmpty()) return false;
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0) return false;
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    // An upgrade to TLS: the certificate proves the new port is the same host's.
    if (fromScheme == QLatin1String("http") && toScheme == QLatin1String("https")) return true;
    if (fromScheme != toScheme || (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))) return false;
    return from.port(defaultPort(fromScheme)) == to.port(defaultPort(toScheme));
}

std::optional<SameHostNetwork::Hop> SameHostNetwork::nextHop(QNetworkReply *reply, const Hop &sent) {
    // A reply without an HTTP status, such as a failed connection, reads as 0 and so is no
    // redirect.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (!isRedirectStatus(status) || location.isEmpty()) return std::nullopt;
    const QUrl from = sent.request.url();
    const QUrl to = from.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (!isSameHostRedirect(from, to)) {
        qWarning("redirect from %s to %s refused: another host", qPrintable(from.host()), qPrintable(to.host()));
        reply->setProperty(kRefusedRedirect, true);
        return std::nullopt;
    }
    // The copied request keeps its headers, credentials included, so this must stay after the host
    // check.
    Hop next{sent.request, sent.verb, sent.body};
    next.request.setUrl(to);
    if (status != 307 && status != 308 && sent.verb != "HEAD") {
        next.verb = "GET";
        next.body.reset();
    }
    return next;
}

bool SameHostNetwork::refusedRedirect(const QNetworkReply *reply) {
    return reply && reply->property(kRefusedRedirect).toBool();
}

QNetworkReply *SameHostNetwork::send(const Hop &hop) {
    // The cast picks the QIODevice overload, since a bare nullptr would fit several. An empty but
    // present body still takes the first branch.
    return hop.body ? sendCustomRequest(hop.request, hop.verb, *hop.body)
                    : sendCustomRequest(hop.request, hop.verb, static_cast<QIODevice *>(nullptr));
}

QNetworkReply *SameHostNetwork::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) {
    // Whatever policy a request names, nothing is followed behind its maker's back.
    QNetworkRequest manual(request);
    // A request's own attribute overrides the manager's policy, so the constructor's setting alone
    // would not be enough.
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return QNetworkAccessManager::createRequest(op, manual, outgoingData);
}

}  // namespace ov::engine
