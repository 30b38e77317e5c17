#include "orvane/vpn_serve/wake_probe.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <memory>

#include "engine/clock.h"

namespace ov {

QCoro::Task<bool> NetworkWakeProbe::probe() {
    // A client of its own: nothing of the request layer's set-up may touch the probe.
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url_);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    // The transfer time-out only counts silence; this bounds the whole exchange.
    ClockTimer limit;
    limit.start(timeout_, [reply] { reply->abort(); });
    co_await reply;
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool reachedServer = reply->error() == QNetworkReply::SslHandshakeFailedError;
    reply->deleteLater();
    co_return answered || reachedServer;
}

}  // namespace ov
