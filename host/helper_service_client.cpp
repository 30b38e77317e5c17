#include "helper_service_client.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>


#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include "engine/clock.h"
#include "engine/loopback_listener.h"
#include "engine/same_host_network.h"
#include "host/file_path.h"
#include "host/helper_token.h"
#include "host/json_body.h"
#include "host/log.h"

namespace ov::host {

namespace {

// A transfer that failed below HTTP (refused, timed out, cut off) has no usable body; an HTTP
// error status does, and its body counts like any other.
bool transferCompleted(QNetworkReply *reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const int error = reply->error();
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

}  // namespace

HelperServiceClient::HelperServiceClient(QObject *parent)
    : QObject(parent), manager_(new engine::SameHostNetwork(this)) {
    manager_->setProxy(QNetworkProxy::NoProxy);  // loopback only; a system proxy must not see it
}

QString HelperServiceClient::tokenFile() const {
    if (!tokenFile_.isEmpty()) return tokenFile_;
    return QDir(FilePath::homeWorkingDirectory()).filePath(HelperToken::kFileName);
}

QCoro::Task<std::optional<QVariantMap>> HelperServiceClient::postToHelperService(QString path, QVariantMap body) {
    QByteArray data;
    if (!body.isEmpty()) {
        const std::optional<QByteArray> encoded = JsonBody::encode(body);
        if (!encoded) co_return std::nullopt;
        data = *encoded;
    }

    const QUrl url(baseUrl_ + path);
    const QString tokenPath = tokenFile();

    // Nothing of `this` is touched after this point: the client may be gone when the reply ends.
    // The listener's owner is read off the main thread: the socket tables can be long.
    QPointer<engine::SameHostNetwork> network(manager_);
    const std::chrono::milliseconds timeout = timeout_;
    QFuture<bool> checking = engine::LoopbackListener::check(QHostAddress(url.host()), quint16(url.port(80)), listenerUid_);
    co_await QFuture<void>(checking);
    if (!network) co_return std::nullopt;
    const bool owned = checking.resultCount() > 0 && checking.result();
    if (!owned) {
        qCWarning(lcHelper, "helper client: no socket of the helper's user listens on its port; nothing sent");
        co_return std::nullopt;
    }
    // Read now, not before the wait: an installation may have put a new token in force meanwhile.
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Corvantis-Service");
    const QString token = HelperToken::read(tokenPath);
    if (!token.isEmpty()) request.setRawHeader(HelperToken::kHeader, token.toLatin1());

    // A custom verb: post() would add "Content-Type: application/x-www-form-urlencoded".
    engine::SameHostNetwork::Hop hop{request, "POST", data.isEmpty() ? std::nullopt : std::optional(data)};
    QPointer<QNetworkReply> current;
    ClockTimer limit;  // the whole exchange, redirects included
    limit.start(timeout, [&current] {
        if (current) current->abort();
    });

    for (int hops = 0;; ++hops) {
        QPointer<QNetworkReply> reply = network->send(hop);
        current = reply;
        // Nothing is read before the reply ends, so what arrived is all still there to count. Not
        // stopped from inside its own signal: the abort runs once this returns.
        const auto dropIfLarge = [r = reply.data()] {
            if (r->bytesAvailable() > kMaxReply || r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReply)
                QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), dropIfLarge);
        QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), dropIfLarge);
        co_await qCoro(reply.data()).waitForFinished();
        if (!reply) co_return std::nullopt;
        reply->deleteLater();
        std::optional<engine::SameHostNetwork::Hop> next = engine::SameHostNetwork::nextHop(reply, hop);
        if (next) {
            if (!network || !limit.isActive() || hops == engine::SameHostNetwork::kMaxHops) co_return std::nullopt;
            hop = std::move(*next);
            continue;
        }
        limit.stop();
        if (engine::SameHostNetwork::refusedRedirect(reply) || !transferCompleted(reply) || reply->bytesAvailable() > kMaxReply)
            co_return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (!doc.isObject()) co_return std::nullopt;
        co_return doc.object().toVariantMap();
    }
}

}  // namespace ov::host

#include "moc_helper_service_client.cpp"
