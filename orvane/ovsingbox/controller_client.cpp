/*
 * Sends HTTP requests to the core's controller, or to an absolute URL, and turns every outcome
 * into a ControllerReply. A request builds its URL, waits for its turn if it changes something,
 * has the listening port checked before the secret is attached, and then goes out on the manager
 * with the fewest open requests. Each wait can outlive the client, so members are touched again
 * only after a QPointer has shown that it is still there.
 */
#include "orvane/ovsingbox/controller_client.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>


#include <QCoro/QCoroFuture>

#include <utility>

#include "engine/loopback_listener.h"
#include "engine/reply_finished.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

namespace {

// Dynamic property on each manager that counts its open requests. Unset reads as 0, so a new
// manager needs no setup.
const char *const kInFlight = "ovInFlight";

int inFlightOf(const QNetworkAccessManager *manager) { return manager->property(kInFlight).toInt(); }

void addInFlight(QNetworkAccessManager *manager, int delta) {
    manager->setProperty(kInFlight, inFlightOf(manager) + delta);
}

bool isAbsolute(const QString &path) {
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

}  // namespace

ControllerClient::ControllerClient(QObject *parent) : QObject(parent) {
    for (int i = 0; i < kManagers; ++i) {
        auto *manager = new QNetworkAccessManager(this);
        // The core is on this machine; a system proxy must never see its traffic or the secret.
        manager->setProxy(QNetworkProxy::NoProxy);
        // A redirect comes back as its 3xx reply and is not followed, so the Authorization header
        // is not carried on to another address.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        managers_.append(manager);
    }
}

ControllerClient::~ControllerClient() = default;

void ControllerClient::setBase(const QString &url, const QString &secret) {
    baseUrl_ = url;
    while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
    secret_ = secret.toUtf8();
}

int ControllerClient::inFlight() const {
    int total = 0;
    for (const auto &manager : managers_)
        if (manager) total += inFlightOf(manager);
    return total;
}

// Ties go to the earlier manager: with counts 1, 0, 0, 2 the second is taken. Null only when no
// manager is left.
QNetworkAccessManager *ControllerClient::leastBusy() const {
    QNetworkAccessManager *best = nullptr;
    for (const auto &manager : managers_)
        if (manager && (!best || inFlightOf(manager) < inFlightOf(best))) best = manager;
    return best;
}

QCoro::Task<ControllerReply> ControllerClient::send(QByteArray method, QString path, Query query, QByteArray jsonBody,
                                                    std::chrono::milliseconds timeout, std::shared_ptr<WakeSignal> cancel) {
    if (cancel && cancel->isFired()) co_return ControllerReply{0, {}, QStringLiteral("cancelled")};
    const bool absolute = isAbsolute(path);
    if (!absolute && baseUrl_.isEmpty()) co_return ControllerReply{0, {}, QStringLiteral("no controller address")};
    QString text = absolute ? path : baseUrl_ + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        // The first pair opens the query, so a path sent with query values must not contain a
        // question mark already.
        text += QLatin1Char(i == 0 ? '?' : '&');
        text += QString::fromLatin1(QUrl::toPercentEncoding(query[i].first) + '=' + QUrl::toPercentEncoding(query[i].second));
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) co_return ControllerReply{0, {}, QStringLiteral("invalid URL")};

    // Every way out of this request answers the change the next one waits for.
    struct Answered {
        std::shared_ptr<QPromise<void>> change;
        ~Answered() {
            if (change) change->finish();
        }
    } answered;
    if (!absolute && method != QByteArrayLiteral("GET")) {
        // Puts its own promise at the tail before it suspends, which fixes the order at the time
        // of the call: of three changes a, b and c, b waits for a's promise and c for b's. GET
        // requests and absolute URLs neither wait nor are waited for.
        const std::shared_ptr<QPromise<void>> before = std::exchange(lastChange_, std::make_shared<QPromise<void>>());
        lastChange_->start();
        answered.change = lastChange_;
        if (before) {
            QPointer<ControllerClient> self(this);
            co_await before->future();
            if (!self) co_return ControllerReply{0, {}, QStringLiteral("client closed")};
        }
    }

    QNetworkRequest request(url);
    // Runs on the transfer itself, so time spent waiting for earlier changes does not use it up.
    request.setTransferTimeout(int(timeout.count()));
    if (!absolute && !secret_.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + secret_);
        QPointer<ControllerClient> self(this);
        QFuture<bool> checking = engine::LoopbackListener::check(QHostAddress(url.host()), quint16(url.port(80)), listenerUid_);
        // Awaited as a QFuture<void>, which needs no result. A check that ends without one counts
        // as not owned, and the request is not sent.
        co_await QFuture<void>(checking);
        const bool owned = checking.resultCount() > 0 && checking.result();
        if (!self) co_return ControllerReply{0, {}, QStringLiteral("client closed")};
        if (!owned) co_return ControllerReply{0, {}, QStringLiteral("the controller's port is not the core's")};
    }
    // Null and empty differ here: an empty body that is not null still gets the content type.
    if (!jsonBody.isNull()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QPointer<QNetworkAccessManager> manager = leastBusy();
    if (!manager) co_return ControllerReply{0, {}, QStringLiteral("no client")};
    QPointer<QNetworkReply> reply = manager->sendCustomRequest(request, method, jsonBody);
    addInFlight(manager, 1);
    // Nothing is read before the reply ends, so what arrived is all still there to count. Not
    // stopped from inside its own signal: the abort runs once this returns.
    const auto dropIfLarge = [r = reply.data()] {
        // The announced length stops a large reply once its headers are in; the byte count catches
        // one that gives no length, which reads as 0.
        if (r->bytesAvailable() > kMaxReply || r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReply)
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, dropIfLarge);
    connect(reply, &QNetworkReply::readyRead, reply, dropIfLarge);
    // Queued: the abort resumes waiting coroutines, which must not run inside whoever cancelled.
    if (cancel) connect(cancel.get(), &WakeSignal::woken, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    co_await engine::ReplyFinished(reply.data());
    // The client may have gone with its managers and their replies meanwhile.
    if (!manager || !reply) co_return ControllerReply{0, {}, QStringLiteral("client closed")};
    // Undone only while the manager lives, as the count goes with it.
    addInFlight(manager, -1);
    reply->deleteLater();

    ControllerReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, since a reply that is too large can have a valid one; the result
    // then keeps status 0.
    if (reply->bytesAvailable() > kMaxReply) {
        result.error = QStringLiteral("reply too large");
    } else if (status.isValid()) {
        // An HTTP error is an answer too: a 404 comes back with its status and body and an empty
        // error, so callers have to ask ok().
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        result.error = reply->errorString();
    }
    co_return result;
}

}  // namespace ov

#include "moc_controller_client.cpp"
