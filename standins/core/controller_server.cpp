/*
 * Serves a small HTTP control interface over a core configuration: listing outbounds, switching a
 * selector's member and testing delays. Bytes from a socket go to that connection's reader,
 * serveNext takes out one request at a time, and handle checks the secret, routes by path and
 * answers through a callback that may run at once or much later. Delay tests are answered from a
 * script if one applies, otherwise by a real connection attempt. Selections are written into the
 * held configuration, so later listings and delay tests see them. Nothing is accepted until listen
 * succeeds.
 */
#include "controller_server.h"

#include <algorithm>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "standins/core/delay_probe.h"

namespace ov::standins {

namespace {

// How deep a delay test follows groups through their current members.
constexpr int kMaxGroupDepth = 16;

HttpResponse json(int status, const QJsonObject &body) {
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

HttpResponse message(int status, const QString &text) { return json(status, {{QStringLiteral("message"), text}}); }

HttpResponse notFound() { return message(404, QStringLiteral("Resource not found")); }

}  // namespace

// Per connection: the bytes read so far, and whether a response is still being produced
// (requests on one connection are answered in order).
struct ControllerServer::Connection {
    HttpRequestReader reader;
    bool busy = false;
};

// The reported delay and the real wait are independent: delay(120, 50ms) answers after 50 ms with
// the body {"delay":120}.
ControllerServer::ScriptedDelay ControllerServer::ScriptedDelay::delay(int ms, std::chrono::milliseconds after) {
    ScriptedDelay answer;
    answer.after = after;
    answer.body = QJsonDocument(QJsonObject{{QStringLiteral("delay"), ms}}).toJson(QJsonDocument::Compact);
    return answer;
}

// Drops both the per-tag answers and the fallback for all tags, so later tests probe the network
// again. Answers already waiting on a timer hold their own copy and still go out.
void ControllerServer::clearScriptedDelays() {
    scripted_.clear();
    scriptedForAll_.reset();
}

// Restarts from the current counts rather than zero, because connections and tests still open
// belong to the new measuring period too.
void ControllerServer::resetMaxima() {
    maxOpenConnections_ = openConnections_;
    maxOpenDelayTests_ = openDelayTests_;
}

ControllerServer::ControllerServer(CoreConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &ControllerServer::onNewConnection);
}

bool ControllerServer::listen(QString *error) { return listen(config_.controllerPort, error); }

// On failure the reason is written through error without a null check, so callers must pass a
// valid string.
bool ControllerServer::listen(quint16 port, QString *error) {
    if (server_->listen(config_.controllerAddress, port)) return true;
    const QString reason = server_->serverError() == QAbstractSocket::AddressInUseError
                               ? QStringLiteral("bind: address already in use")
                               : server_->errorString();
    *error = QStringLiteral("start service: start clash api server: listen tcp %1: %2").arg(config_.controllerText, reason);
    return false;
}

// Asks the socket rather than the configuration, so after listening on port 0 this gives the port
// the system picked.
quint16 ControllerServer::port() const { return server_->serverPort(); }

void ControllerServer::onNewConnection() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // Shared by the read handler and by any pending response callback, so the state outlives
        // the socket if an answer arrives late.
        auto state = std::make_shared<Connection>();
        maxOpenConnections_ = std::max(maxOpenConnections_, ++openConnections_);
        // The count drops when the socket object is destroyed, which follows the disconnect by at
        // least one pass through the event loop because of deleteLater.
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            state->reader.feed(socket->readAll());
            serveNext(socket, state);
        });
    }
}

void ControllerServer::serveNext(QTcpSocket *socket, const std::shared_ptr<Connection> &state) {
    // New bytes have already been fed to the reader, so a request that arrives early waits there
    // until the current answer is written.
    if (state->busy) return;
    std::optional<HttpRequest> request = state->reader.next();
    if (state->reader.failed()) {
        // The stream can't be resynchronised after a parse failure, so the connection ends.
        // disconnectFromHost still sends the bytes already written before it closes.
        socket->write(message(400, QStringLiteral("Bad request")).serialize(false));
        socket->disconnectFromHost();
        return;
    }
    if (!request) return;
    // Must be set before handle, which may call back synchronously and clear it again.
    state->busy = true;
    const bool keepAlive = request->keepAlive;
    // A delay test can finish after the client has gone or the server was destroyed; the callback
    // then does nothing.
    QPointer<QTcpSocket> guard(socket);
    QPointer<ControllerServer> self(this);
    handle(*request, [self, guard, state, keepAlive](HttpResponse response) {
        if (!self || !guard) return;
        guard->write(response.serialize(keepAlive));
        state->busy = false;
        // Requests already buffered trigger no further readyRead, so the next one has to be pulled
        // from here.
        if (keepAlive)
            self->serveNext(guard, state);
        else
            guard->disconnectFromHost();
    });
}

void ControllerServer::handle(const HttpRequest &request, Respond respond) {
    // Checked before routing, so a wrong secret gets 401 even for unknown paths, and
    // requestArrived is not emitted for it.
    if (request.header("Authorization") != "Bearer " + config_.secret.toUtf8())
        return respond(message(401, QStringLiteral("Unauthorized")));

    const qsizetype q = request.target.indexOf('?');
    const QByteArray path = q < 0 ? request.target : request.target.left(q);
    const QByteArray query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    if (!path.startsWith('/')) return respond(notFound());
    QStringList segments;
    // Splitting comes before decoding so that an escaped slash stays inside its tag:
    // /proxies/a%2Fb/delay gives "proxies", "a/b", "delay".
    for (const QByteArray &raw : path.mid(1).split('/')) segments << QUrl::fromPercentEncoding(raw);
    emit requestArrived(request.method, QLatin1Char('/') + segments.join(QLatin1Char('/')), request.body);
    const QByteArray &method = request.method;

    if (segments == QStringList{QStringLiteral("connections")}) {
        if (method == "GET")
            return respond(json(200, {{QStringLiteral("downloadTotal"), 0},
                                      {QStringLiteral("uploadTotal"), 0},
                                      {QStringLiteral("connections"), QJsonArray()},
                                      {QStringLiteral("memory"), 0}}));
        if (method == "DELETE") return respond({204, {}});
        return respond(message(405, QStringLiteral("Method not allowed")));
    }
    if (segments.isEmpty() || segments.first() != QLatin1String("proxies") || segments.size() > 3)
        return respond(notFound());

    if (segments.size() == 1) {
        if (method != "GET") return respond(message(405, QStringLiteral("Method not allowed")));
        QJsonObject proxies;
        for (const Outbound &o : config_.outbounds) proxies.insert(o.tag, describe(o));
        return respond(json(200, {{QStringLiteral("proxies"), proxies}}));
    }

    const QString tag = segments[1];
    if (segments.size() == 3 && segments[2] == QLatin1String("delay")) {
        const QUrlQuery items(QString::fromLatin1(query));
        // Emitted before the tag and method are checked, so tests of unknown outbounds are
        // reported as well.
        emit delayTestArrived(tag, items.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
                              items.queryItemValue(QStringLiteral("timeout"), QUrl::FullyDecoded));
    }
    Outbound *outbound = config_.find(tag);
    if (!outbound) return respond(notFound());

    if (segments.size() == 3) {
        if (segments[2] != QLatin1String("delay")) return respond(notFound());
        if (method != "GET") return respond(message(405, QStringLiteral("Method not allowed")));
        // Counted until the response callback runs, whichever way the test ends; a scripted answer
        // that never comes keeps its test open.
        maxOpenDelayTests_ = std::max(maxOpenDelayTests_, ++openDelayTests_);
        QPointer<ControllerServer> self(this);
        return testDelay(tag, query, [self, respond](HttpResponse response) {
            if (self) --self->openDelayTests_;
            respond(std::move(response));
        });
    }
    if (method == "GET") return respond(json(200, describe(*outbound)));
    if (method != "PUT") return respond(message(405, QStringLiteral("Method not allowed")));
    if (!outbound->isSelector()) return respond(message(400, QStringLiteral("Must be a Selector")));
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QJsonValue name = body.object().value(QStringLiteral("name"));
    // A body that fails to parse gives a null document, which isObject rejects along with arrays.
    if (!body.isObject() || !name.isString()) return respond(message(400, QStringLiteral("Body invalid")));
    if (!outbound->members.contains(name.toString()))
        return respond(message(400, QStringLiteral("Selector update error: not found")));
    outbound->now = name.toString();
    respond({204, {}});
}

void ControllerServer::testDelay(const QString &tag, const QByteArray &query, Respond respond) {
    const QUrlQuery items(QString::fromLatin1(query));
    bool timeoutOk = false;
    const int timeout = items.queryItemValue(QStringLiteral("timeout"), QUrl::FullyDecoded).toInt(&timeoutOk);
    const QUrl url(items.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), QUrl::StrictMode);
    const bool webUrl = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // A missing or non-numeric timeout fails toInt and lands here too. Scripted answers come after
    // this check, so they also need valid parameters.
    if (!timeoutOk || timeout <= 0 || !url.isValid() || !webUrl || url.host().isEmpty())
        return respond(message(400, QStringLiteral("Body invalid")));

    const auto scripted = scripted_.constFind(tag);
    // An answer scripted for the requested tag wins over the one for all tags. Groups are not
    // followed here: the tag is matched exactly as requested.
    if (scripted != scripted_.constEnd() || scriptedForAll_) {
        const ScriptedDelay answer = scripted != scripted_.constEnd() ? *scripted : *scriptedForAll_;
        // Leaving respond uncalled keeps the connection busy, so later requests on it are not
        // served either.
        if (answer.never) return;
        // Even a zero wait goes through the event loop, and the timer is dropped if this server is
        // destroyed first.
        QTimer::singleShot(answer.after, this, [answer, respond] { respond({answer.status, answer.body}); });
        return;
    }

    // The connection is made to the first hop: a leaf dialled through a detour connects to the
    // detour's leaf, unless that is "direct".
    auto leafOf = [this](const QString &start) {
        const Outbound *o = config_.find(start);
        // The depth limit ends the walk when groups select each other in a circle; a name that
        // isn't found ends it with null.
        for (int depth = 0; o && o->isGroup() && depth < kMaxGroupDepth; ++depth) o = config_.find(o->now);
        return o;
    };
    const Outbound *target = leafOf(tag);
    // For example, if leaf A has detour G and group G currently selects B, the target becomes B,
    // and then B's own detour is examined. If G selects a direct outbound, A stays the target. A
    // detour that can't be resolved leaves null, answered with 503 below.
    for (int depth = 0; target && !target->detour.isEmpty() && depth < kMaxGroupDepth; ++depth) {
        const Outbound *hop = leafOf(target->detour);
        if (hop && hop->type == QLatin1String("direct")) break;
        target = hop;
    }

    QString host;
    quint16 port = 0;
    if (target && target->type == QLatin1String("direct")) {
        host = url.host();
        // A port in the URL wins; without one, https gives 443 and http gives 80.
        port = quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    } else if (target && !target->server.isEmpty()) {
        host = target->server;
        port = target->serverPort;
    } else {
        return respond(message(503, QStringLiteral("An error occurred in the delay test")));
    }
    DelayProbe::start(host, port, std::chrono::milliseconds(timeout), [respond](DelayProbe::Result r) {
        switch (r.outcome) {
        case DelayProbe::Outcome::Connected: return respond(json(200, {{QStringLiteral("delay"), r.milliseconds}}));
        case DelayProbe::Outcome::TimedOut: return respond(message(504, QStringLiteral("Timeout")));
        case DelayProbe::Outcome::Failed:
            return respond(message(503, QStringLiteral("An error occurred in the delay test")));
        }
    });
}

QJsonObject ControllerServer::describe(const Outbound &outbound) const {
    QJsonObject o{{QStringLiteral("type"), outbound.type},
                  {QStringLiteral("name"), outbound.tag},
                  {QStringLiteral("history"), QJsonArray()}};
    // Only groups carry "now" and "all", so a client can tell them from leaves by these keys. The
    // history is always empty, as results are not recorded.
    if (outbound.isGroup()) {
        o.insert(QStringLiteral("now"), outbound.now);
        o.insert(QStringLiteral("all"), QJsonArray::fromStringList(outbound.members));
    }
    return o;
}

}  // namespace ov::standins

#include "moc_controller_server.cpp"
