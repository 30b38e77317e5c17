/*
 * Answers HTTP requests from a table of handlers over JSON fixture data, and lets a caller bend
 * the outcome per path. handleRequest() normalises the path, records the request, signals it, then
 * takes the next rule for that path; the rule may drop, replace, hold or delay the reply that
 * answer() would otherwise get from a route or folder handler. Rules, recorded requests and tokens
 * are shared under one mutex, while routes, fixture data and held requests are used without it and
 * belong to the answering thread. Routes are installed during construction, and the base URLs are
 * meaningful only after start() succeeds.
 */
#include "service_standin.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/resource.h>

namespace ov::standins {

namespace {

// The enum key is upper-cased, so Get becomes "GET", the spelling that answer() compares with and
// looks up in the route table. A value without a single matching key yields null, hence the
// fallback.
QByteArray methodText(QHttpServerRequest::Method m) {
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(m));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

bool knownStatus(int status) {
    return QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status) != nullptr;
}

void write(QHttpServerResponder &responder, const ServiceReply &reply) {
    // The responder can only name the standard statuses.
    const int status = knownStatus(reply.status) ? reply.status : 500;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
    for (const auto &h : reply.headers) responder.writeHeader(h.first, h.second);
    // The length is counted in bytes of the encoded body. Headers have to be written between the
    // status line and the body.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

// Counts the calling thread only, in microseconds: 2 s plus 350 µs gives 2000350. The zeroed
// struct makes a failed call read as 0.
qint64 threadUserCpuUs() {
    rusage spent{};
    getrusage(RUSAGE_THREAD, &spent);
    return qint64(spent.ru_utime.tv_sec) * 1000000 + spent.ru_utime.tv_usec;
}

// Adds the user-space processor time its scope takes on this thread to `total`.
class CpuTally {
public:
    // The start reading is taken here and subtracted in the destructor, so both must run on the
    // same thread, and `total` must outlive the tally.
    explicit CpuTally(std::atomic<qint64> &total) : total_(total), from_(threadUserCpuUs()) {}
    ~CpuTally() { total_ += threadUserCpuUs() - from_; }
    CpuTally(const CpuTally &) = delete;
    CpuTally &operator=(const CpuTally &) = delete;

private:
    std::atomic<qint64> &total_;
    const qint64 from_;
};

}  // namespace

QByteArray ServiceRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    // An absent header and one with an empty value look alike here; headerCount() tells them
    // apart.
    return {};
}

int ServiceRequest::headerCount(const QByteArray &name) const {
    int n = 0;
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

// A body that fails to parse, or whose top level is an array, gives an empty object, so handlers
// see missing keys and no error.
QJsonObject ServiceRequest::json() const { return QJsonDocument::fromJson(body).object(); }

ServiceReply ServiceReply::json(const QJsonObject &object, int status) {
    ServiceReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

ServiceReply ServiceReply::ok(const QJsonValue &data) {
    return json({{"code", 200}, {"msg", "success"}, {"data", data}});
}

// The envelope's `code` and the HTTP status are independent: failure(401, msg) travels as HTTP 200
// with code 401 in the body.
ServiceReply ServiceReply::failure(int code, const QString &msg, int status) {
    return json({{"code", code}, {"msg", msg}, {"data", QJsonValue::Null}}, status);
}

// Here `code` is the string "401", whereas failure() writes a number, so a client meets both
// types.
ServiceReply ServiceReply::unauthorized() {
    return json({{"code", "401"}, {"msg", "Login expired, please sign in again"}, {"data", QJsonValue::Null}}, 401);
}

ServiceReply ServiceReply::serverError() { return failure(500, QStringLiteral("Internal server error"), 500); }

ServiceReply ServiceReply::malformed() {
    ServiceReply r;
    r.status = 502;
    r.contentType = "text/html";
    r.body = "<html><head><title>502 Bad Gateway</title></head>"
             "<body><center><h1>502 Bad Gateway</h1></center></body></html>";
    return r;
}

ServiceStandin::ServiceStandin(ServiceStandinSettings settings, QObject *parent)
    : QAbstractHttpServer(parent),
      cipher_(settings.cipherKey),
      data_(settings.fixture.isEmpty() ? demoFixture() : settings.fixture) {
    // The clock has to run before the first request, because each one is stamped with its elapsed
    // time. Routes come last, once the cipher and data are in place.
    clock_.start();
    installServiceRoutes(*this);
}

ServiceStandin::~ServiceStandin() = default;

quint16 ServiceStandin::start(quint16 port, const QHostAddress &address) {
    // listen() gives the port actually bound, which matters when 0 was asked for; the base URLs
    // are built from this stored value.
    port_ = listen(address, port);
    return port_;
}

QString ServiceStandin::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

// baseUrl() already ends in a slash, so the mount's leading one is cut to avoid "//api/".
QString ServiceStandin::apiBaseUrl() const { return baseUrl() + kApiMount.mid(1) + QLatin1Char('/'); }

void ServiceStandin::addRoute(const QByteArray &method, const QString &path, Access access, Handler handler) {
    routes_[path].insert(method, Route{access, std::move(handler)});
}

void ServiceStandin::addFolderRoute(const QString &prefix, Handler handler) {
    // Order of registration counts: answer() uses the first prefix that matches, so a narrower
    // prefix must be added before a wider one.
    folders_.append({prefix, std::move(handler)});
}

namespace {
// Walks arrays and objects recursively and builds a changed copy, leaving the fixture itself
// untouched. Only string values are rewritten, not object keys; numbers, booleans and null pass
// through as they are.
QJsonValue replaceWebBase(const QJsonValue &value, const QString &base) {
    if (value.isString()) {
        QString text = value.toString();
        return text.replace(ServiceStandin::kWebPlaceholder, base);
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray()) array.append(replaceWebBase(element, base));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) it.value() = replaceWebBase(it.value(), base);
        return object;
    }
    return value;
}
}  // namespace

QJsonValue ServiceStandin::webData(const QString &key) const { return replaceWebBase(data_.value(key), baseUrl()); }

void ServiceStandin::setRule(const QString &path, PathRule rule) {
    QMutexLocker lock(&mutex_);
    rules_.insert(path, {std::move(rule)});
}

void ServiceStandin::addRule(const QString &path, PathRule rule) {
    QMutexLocker lock(&mutex_);
    rules_[path].append(std::move(rule));
}

// Requests already held stay held: only release() answers them.
void ServiceStandin::clearRules() {
    QMutexLocker lock(&mutex_);
    rules_.clear();
}

int ServiceStandin::release(const QString &path) {
    const CpuTally tally(answeringUs_);
    // The entries leave the table before being answered, so a second call finds none and returns
    // 0. The count includes requests whose client has since disconnected, though nothing is
    // written to those.
    const QList<Held> waiting = held_.take(path);
    for (const Held &h : waiting)
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState) write(*h.responder, h.reply);
    return int(waiting.size());
}

std::optional<PathRule> ServiceStandin::takeRule(const QString &path) {
    QMutexLocker lock(&mutex_);
    auto it = rules_.find(path);
    if (it == rules_.end() || it->isEmpty()) return std::nullopt;
    // Copied first, since removeFirst() below destroys the queued rule.
    PathRule rule = it->first();
    // With times = 2 the first request leaves 1 and the second reaches 0, which removes the rule
    // and exposes the next. Zero or a negative value never counts down, so rules queued behind
    // such a rule are not reached.
    if (it->first().times > 0 && --it->first().times == 0) it->removeFirst();
    return rule;
}

QList<ServiceRequest> ServiceStandin::requests() const {
    QMutexLocker lock(&mutex_);
    // Hands out a copy made under the lock, so callers can iterate while new requests arrive.
    return requests_;
}

QList<ServiceRequest> ServiceStandin::requests(const QString &path) const {
    QList<ServiceRequest> out;
    for (const auto &r : requests())
        if (r.path == path) out.append(r);
    return out;
}

int ServiceStandin::requestCount(const QString &path) const { return int(requests(path).size()); }

void ServiceStandin::clearRequests() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

QString ServiceStandin::issueToken(const QString &userName, const QString &deviceId) {
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Two 64-bit values, each zero-padded to 16 hex digits, give a fixed 32-character token; 255
    // becomes 00000000000000ff.
    const QString token = QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
    QMutexLocker lock(&mutex_);
    tokens_.insert(token, userName);
    if (!deviceId.isEmpty()) tokenDevices_.insert(token, deviceId);
    return token;
}

void ServiceStandin::revokeToken(const QString &token) {
    QMutexLocker lock(&mutex_);
    tokens_.remove(token);
    tokenDevices_.remove(token);
}

void ServiceStandin::revokeOtherTokens(const QString &userName, const QString &keep) {
    QMutexLocker lock(&mutex_);
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        if (it.value() == userName && it.key() != keep) {
            // The device entry goes first because erase() invalidates the iterator that holds the
            // key. An empty `keep` matches no issued token, so all of the user's tokens go.
            tokenDevices_.remove(it.key());
            it = tokens_.erase(it);
        } else {
            ++it;
        }
    }
}

QString ServiceStandin::tokenDevice(const QString &token) const {
    QMutexLocker lock(&mutex_);
    return tokenDevices_.value(token);
}

void ServiceStandin::expireTokens() {
    QMutexLocker lock(&mutex_);
    tokens_.clear();
    tokenDevices_.clear();
}

QString ServiceStandin::tokenOwner(const QString &token) const {
    QMutexLocker lock(&mutex_);
    return tokens_.value(token);
}

QJsonObject ServiceStandin::account(const QString &id) const {
    // Without this check an account lacking an e-mail would match, as its missing field also reads
    // as an empty string.
    if (id.isEmpty()) return {};
    for (const QJsonValue &v : data_.value("accounts").toArray()) {
        const QJsonObject a = v.toObject();
        if (a.value("userName").toString() == id || a.value("email").toString() == id) return a;
    }
    return {};
}

void ServiceStandin::updateAccount(const QJsonObject &account) {
    QJsonArray accounts = data_.value("accounts").toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts[i].toObject().value("userName") == account.value("userName")) {
            accounts[i] = account;
            // toArray() returned a copy, so the change takes effect only once the array is put
            // back.
            data_.insert("accounts", accounts);
            return;
        }
    }
    accounts.append(account);
    data_.insert("accounts", accounts);
}

void ServiceStandin::removeAccount(const QString &userName) {
    QJsonArray accounts = data_.value("accounts").toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts[i].toObject().value("userName").toString() == userName) {
            accounts.removeAt(i);
            data_.insert("accounts", accounts);
            return;
        }
    }
}

QJsonObject ServiceStandin::demoFixture() {
    QFile file(QStringLiteral(":/service_standin/demo_fixture.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

ServiceReply ServiceStandin::answer(const ServiceRequest &request) {
    const auto paths = routes_.constFind(request.path);
    if (paths == routes_.constEnd()) {
        // Folders are tried only when the path has no route at all; a GET on a path routed just
        // for POST ends in 405 below.
        if (request.method == "GET") {
            for (const auto &[prefix, handler] : folders_)
                if (request.path.startsWith(prefix)) return handler(request, QString());
        }
        return ServiceReply::failure(404, QStringLiteral("Not found"), 404);
    }
    const auto route = paths->constFind(request.method);
    if (route == paths->constEnd()) return ServiceReply::failure(405, QStringLiteral("Method not allowed"), 405);
    QString user;
    const QByteArray token = request.header("Authorization");
    // A customer path without a token still reaches its handler, with an empty user, so the
    // handler must decide what that means. An unknown or revoked token stops here, with HTTP 200
    // and code 401.
    if (route->access == Access::Customer && !token.isEmpty()) {
        user = tokenOwner(QString::fromUtf8(token));
        if (user.isEmpty()) return ServiceReply::failure(401, QStringLiteral("Login expired, please sign in again"));
    }
    return route->handler(request, user);
}

bool ServiceStandin::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const CpuTally tally(answeringUs_);
    ServiceRequest seen;
    seen.method = methodText(request.method());
    seen.path = request.url().path();
    // "/api/x" becomes "/x", while "/apix" is left alone because the slash is part of the match.
    // Routes, rules and recorded requests therefore all use the short form.
    if (seen.path.startsWith(kApiMount + QLatin1Char('/'))) seen.path = seen.path.mid(kApiMount.size());
    seen.query = request.query();
    seen.headers = request.headers();
    seen.body = request.body();
    seen.receivedAtMs = clock_.elapsed();
    {
        QMutexLocker lock(&mutex_);
        requests_.append(seen);
    }
    // Emitted after the lock is released, so a directly connected slot can call requests() or
    // setRule() without deadlock. A rule set there still applies to this request, as rules are
    // taken next.
    Q_EMIT requestReceived(seen.path);

    const std::optional<PathRule> rule = takeRule(seen.path);
    // Dropping outranks the rule's other fields, and no handler runs.
    if (rule && rule->drop) {
        // Closed after the server has finished with this request.
        QTimer::singleShot(0, socket, [s = QPointer<QTcpSocket>(socket)] {
            if (s) s->abort();
        });
        return true;
    }
    // The reply is settled now even if it is sent later, so a handler's state changes happen on
    // arrival. A canned reply skips the handler and its effects.
    const ServiceReply reply = rule && rule->reply ? *rule->reply : answer(seen);
    // Holding is tested before the delay, so a rule with both waits for release() and its delay is
    // ignored.
    if (rule && rule->hold) {
        held_[seen.path].append({std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), reply, socket});
        return true;
    }
    if (!rule || rule->delayMs <= 0) {
        QHttpServerResponder responder = makeResponder(request, socket);
        write(responder, reply);
        return true;
    }
    // A slow answer: the client may have gone by then, so the socket is checked first.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QTimer::singleShot(rule->delayMs, this, [this, responder, reply, s = QPointer<QTcpSocket>(socket)] {
        // The tally of handleRequest() ended before this timer fires, so the late write is
        // measured by its own.
        const CpuTally tally(answeringUs_);
        if (s && s->state() == QAbstractSocket::ConnectedState) write(*responder, reply);
    });
    return true;
}

// Since handleRequest() returns true on every path, requests are normally settled there; this
// fallback neither records nor consults rules.
void ServiceStandin::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, ServiceReply::failure(404, QStringLiteral("Not found"), 404));
}


void ServiceStandin::offerVersion(VersionOffer offer) {
    QJsonObject version{{"update", offer != VersionOffer::None},
                        {"version", offer == VersionOffer::None ? "4.5.3" : "4.6.0"},
                        {"url", "https://www.corvantis.test/download"},
                        {"force", offer == VersionOffer::Forced},
                        {"popRate", offer == VersionOffer::Forced ? 0 : 24},
                        {"details", offer == VersionOffer::None
                                        ? QString()
                                        : QStringLiteral("<p><b>What is new</b></p><ul><li>Faster connects on busy networks.</li>"
                                                         "<li>Fewer reconnects after sleep.</li></ul>"
                                                         "<p><a href=\"https://www.corvantis.test/changelog\">Full changelog</a></p>")}};
    // Replaces the whole previous offer, so handlers reading this key see the new one from the
    // next request on.
    data_.insert(QStringLiteral("version"), version);
}

// Matching is case-sensitive; an unknown name gives nullopt, which stays distinct from the valid
// offer None.
std::optional<ServiceStandin::VersionOffer> ServiceStandin::versionOfferNamed(const QString &name) {
    if (name == QLatin1String("none")) return VersionOffer::None;
    if (name == QLatin1String("optional")) return VersionOffer::Optional;
    if (name == QLatin1String("forced")) return VersionOffer::Forced;
    return std::nullopt;
}

}  // namespace ov::standins

#include "moc_service_standin.cpp"
