/*
 * Turns a call's argument map into an HTTP exchange and hands back a reply map, as a chain of
 * coroutines. handle starts answer, which awaits apiRequest; that checks the arguments and calls
 * performAPIRequest, whose retry loop runs sendOnce for each attempt, and sendOnce runs sendHop
 * for each redirect step on the network thread. A reply code of 401 leads through the coordinator
 * to requestTokenRefresh and then to one repetition. The executor may be destroyed during an
 * await, so the coroutines hold a QPointer to it and test that before they touch members again.
 */
#include "api_request_executor.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <climits>
#include <memory>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "engine/same_host_network.h"
#include "engine/threads.h"
#include "host/json_body.h"
#include "host/log.h"
#include "host/ov_token_refresh_coordinator.h"

namespace ov::host {

namespace args = engine::args;

namespace {

// Counts the first try as well, so a request is repeated at most twice.
constexpr int kMaxAttempts = 3;

// The range test comes first because isLetterOrNumber also accepts letters outside ASCII, such as
// an accented e, which a token may not hold. It also makes the later toLatin1 conversions
// lossless.
bool isTokenChar(QChar c) {
    if (c.unicode() > 0x7e || c.unicode() <= 0x20) return false;
    return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

// An HTTP token: method names and header names. Anything else could change the request's shape.
bool isHttpToken(const QString &s) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// A line break would end the header and let the rest of the value pass as another header. An empty
// value is accepted.
bool isHeaderValue(const QString &s) {
    return !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) && !s.contains(QChar(0));
}

// The map's keys are case-sensitive, so "Authorization" and "authorization" can both be present;
// the loop goes on after a match to remove every spelling. erase returns the following entry,
// which keeps the iterator valid.
void removeHeader(ApiRequestExecutor::Headers &headers, const QString &name) {
    for (auto it = headers.begin(); it != headers.end();)
        it = it.key().compare(name, Qt::CaseInsensitive) == 0 ? headers.erase(it) : std::next(it);
}

// The value of a header, its name compared as HTTP does; empty when there is none.
QString headerValue(const ApiRequestExecutor::Headers &headers, const QString &name) {
    // With several spellings present the first in key order wins, and capitals sort before small
    // letters.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

// The service's "code" as text: a text as it is, a number in decimal; anything else is no code.
std::optional<QString> codeText(const QVariant &code) {
    // Replies may carry the code as "401" or as 401; both become the same text, so callers compare
    // with one string.
    if (args::isText(code)) return code.toString();
    if (args::isWhole(code)) return QString::number(code.toLongLong());
    // A whole number held as a double prints without a fraction: 401.0 gives "401".
    if (args::isDouble(code)) return QString::number(code.toDouble(), 'g', 17);
    return std::nullopt;
}

QString queryValue(const QVariant &v) {
    if (args::isBool(v)) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (args::isWhole(v)) return QString::number(v.toLongLong());
    // The shortest form that reads back as the same double, so 0.1 is sent as "0.1" and not with
    // the 17 digits codeText would give.
    if (args::isDouble(v)) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Keeps a query the URL already has and adds the items in key order. Keys and values are encoded
// one by one, so their own separators cannot split the query: "a=1" with q = "x&y" becomes
// "a=1&q=x%26y".
void appendQuery(QUrl &url, const QVariantMap &items) {
    QString query = url.query(QUrl::FullyEncoded);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(queryValue(it.value())));
    }
    // The text is already encoded; strict mode takes it as it stands instead of trying to correct
    // it.
    url.setQuery(query, QUrl::StrictMode);
}

// Console lines name the request without its query.
QByteArray describe(const QString &method, const QUrl &url) {
    return (method + QLatin1Char(' ') + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)).toUtf8();
}

// A JSON object is returned whatever the HTTP status was. For any other body, a JSON array
// included, the status becomes the code: an HTML page sent with 401 yields code "401", which
// apiRequest treats like a 401 from the service itself.
QVariantMap replyMap(int status, const QByteArray &body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object().toVariantMap();
    return {{QStringLiteral("code"), QString::number(status)},
            {QStringLiteral("msg"), QStringLiteral("Response parsing failed")},
            {QStringLiteral("data"), QVariant::fromValue(nullptr)}};
}

// A single piece is returned as a shared QByteArray, without copying its bytes; no pieces give an
// empty body, which replyMap reports as a parsing failure.
QByteArray joined(const QByteArrayList &parts) { return parts.size() == 1 ? parts.first() : parts.join(); }

}  // namespace

// The coordinator is borrowed: this class does not delete it, so one set from outside must outlive
// its use here.
ApiRequestExecutor::ApiRequestExecutor(QObject *parent)
    : QObject(parent), network_(new NetworkThread(this)), coordinator_(&OVTokenRefreshCoordinator::shared()) {}

ApiRequestExecutor::~ApiRequestExecutor() = default;

// Has the same three keys as the parse-failure map, so the App reads both alike. "data" is present
// and null, not absent.
QVariantMap ApiRequestExecutor::failureReply(const QString &msg) {
    return {{QStringLiteral("code"), QStringLiteral("networkError")},
            {QStringLiteral("msg"), msg},
            {QStringLiteral("data"), QVariant::fromValue(nullptr)}};
}

QString ApiRequestExecutor::joinUrl(const QString &baseUrl, const QString &path) {
    if (baseUrl.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) return baseUrl + path.mid(1);
    return baseUrl + path;
}

// The returned task is dropped on purpose: a QCoro coroutine starts at once and keeps running
// without its Task object. answer therefore takes its parameters by value, as these references may
// be gone after the first suspension.
void ApiRequestExecutor::handle(const QVariant &arguments, const engine::MethodResult &result) {
    answer(arguments, result);
}

QCoro::Task<> ApiRequestExecutor::answer(QVariant arguments, engine::MethodResult result) {
    // Tasks are named before they are awaited: g++ 12 mishandles argument temporaries that live
    // across a suspension.
    auto request = apiRequest(std::move(arguments));
    const QVariantMap reply = co_await request;
    // Failures travel as reply maps too, so the channel call itself succeeds even when the request
    // did not.
    result.success(reply);
}

QCoro::Task<QVariantMap> ApiRequestExecutor::apiRequest(QVariant arguments) {
    if (!args::isMap(arguments)) co_return failureReply(QStringLiteral("Invalid arguments"));
    const QVariantMap call = arguments.toMap();
    if (!args::hasText(call, QStringLiteral("method")) || !args::hasText(call, QStringLiteral("baseUrl")) ||
        !args::hasText(call, QStringLiteral("path")))
        co_return failureReply(QStringLiteral("Invalid parameters"));

    const QString method = call.value(QStringLiteral("method")).toString();
    const QString baseUrl = call.value(QStringLiteral("baseUrl")).toString();
    const QString url = joinUrl(baseUrl, call.value(QStringLiteral("path")).toString());
    std::optional<QVariantMap> query;
    if (args::hasMap(call, QStringLiteral("queryParams"))) query = call.value(QStringLiteral("queryParams")).toMap();
    std::optional<QVariantMap> body;
    if (args::hasMap(call, QStringLiteral("bodyParams"))) body = call.value(QStringLiteral("bodyParams")).toMap();
    // One value that is not a text drops the whole header map.
    Headers headers;
    if (args::hasMap(call, QStringLiteral("headers"))) {
        const QVariantMap given = call.value(QStringLiteral("headers")).toMap();
        const bool allText = std::all_of(given.cbegin(), given.cend(), [](const QVariant &v) { return args::isText(v); });
        for (auto it = given.cbegin(); allText && it != given.cend(); ++it) headers.insert(it.key(), it.value().toString());
    }
    const QString userId = args::hasText(call, QStringLiteral("userId")) ? call.value(QStringLiteral("userId")).toString() : QString();
    std::chrono::milliseconds timeout = settings_.defaultTimeout;
    if (args::hasWhole(call, QStringLiteral("timeout"))) {
        // The App names it in milliseconds.
        const qlonglong t = call.value(QStringLiteral("timeout")).toLongLong();
        // Zero or a negative number keeps the default. The upper bound keeps the value within an
        // int of milliseconds.
        if (t > 0) timeout = std::chrono::milliseconds(std::min<qlonglong>(t, INT_MAX));
    }
    // Real time, not the clock's: it bounds network attempts, whose limits the network thread keeps.
    std::optional<QDeadlineTimer> deadline;
    if (args::hasWhole(call, QStringLiteral("totalTimeout"))) {
        const qlonglong t = call.value(QStringLiteral("totalTimeout")).toLongLong();
        if (t > 0) deadline = QDeadlineTimer(std::min<qlonglong>(t, INT_MAX), Qt::PreciseTimer);
    }

    QPointer<ApiRequestExecutor> self(this);
    auto firstRequest = performAPIRequest(method, url, query, body, headers, timeout, deadline);
    const Reply first = co_await firstRequest;
    if (!first) co_return failureReply(QStringLiteral("Network request failed"));
    // A reply without a usable code compares unequal to "401" and is returned as it is, as is any
    // reply to a call that names no user.
    if (!self || userId.isEmpty() || codeText(first->value(QStringLiteral("code"))) != QLatin1String("401")) co_return *first;
    // With the time used up, the refused reply is returned rather than starting a renewal for a
    // repetition that could not be sent.
    if (deadline && deadline->hasExpired()) co_return *first;

    // Everything is captured by value because the coordinator holds the operation beyond this
    // statement. The lambda is not a coroutine itself: it passes copies into refreshOperation's
    // own frame, so that coroutine does not depend on the captures staying alive.
    OVTokenRefreshCoordinator::Operation renewal = [self, baseUrl, userId, headers] {
        return refreshOperation(self, baseUrl, userId, headers);
    };
    auto renewing = coordinator_->refresh(std::move(renewal));
    const std::optional<QString> token = co_await renewing;
    if (!token || !self) co_return *first;
    Headers renewed = headers;
    // Without this a caller's "authorization" would stay beside the new entry. It sorts later, so
    // performAPIRequest would set it last and send the refused token again.
    removeHeader(renewed, QStringLiteral("Authorization"));
    renewed.insert(QStringLiteral("Authorization"), *token);
    // Calls performAPIRequest, not apiRequest, so a second 401 is returned and cannot start
    // another renewal. The deadline is the original one; time spent renewing counts against it.
    auto repetition = performAPIRequest(method, url, query, body, renewed, timeout, deadline);
    const Reply second = co_await repetition;
    // If the repetition gets no answer, the caller still receives the service's 401 reply instead
    // of a network failure.
    co_return second ? *second : *first;
}

QCoro::Task<ApiRequestExecutor::Reply> ApiRequestExecutor::performAPIRequest(QString method, QString urlText,
                                                                             std::optional<QVariantMap> query,
                                                                             std::optional<QVariantMap> body,
                                                                             Headers headers,
                                                                             std::chrono::milliseconds timeout,
                                                                             std::optional<QDeadlineTimer> deadline) {
    // Strict parsing makes a malformed address invalid rather than quietly repairing it into
    // another one.
    QUrl url(urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        qCWarning(lcApiRequest, "performAPIRequest error [%s]: not an http(s) URL", describe(method, url).constData());
        co_return std::nullopt;
    }
    if (!isHttpToken(method)) {
        qCWarning(lcApiRequest, "performAPIRequest error: the method is not an HTTP token");
        co_return std::nullopt;
    }
    if (query && !query->isEmpty()) appendQuery(url, *query);

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // Names compare without regard to case, so a caller's "content-type" replaces ours.
        if (isHttpToken(it.key()) && isHeaderValue(it.value()))
            request.setRawHeader(it.key().toLatin1(), it.value().toUtf8());
        else
            qCWarning(lcApiRequest, "performAPIRequest: a header that is not valid HTTP was left out");
    }
    // Stays empty for other methods, even when the call names body parameters. The comparison is
    // case-sensitive.
    std::optional<QByteArray> payload;
    // A body JSON cannot carry (a number that is not finite) is left out, not sent as null.
    if ((method == QLatin1String("POST") || method == QLatin1String("PUT")) && body) payload = JsonBody::encode(*body);

    const QByteArray what = describe(method, url);
    QPointer<ApiRequestExecutor> self(this);
    for (int attempt = 0;; ++attempt) {
        if (deadline && deadline->hasExpired()) {
            qCWarning(lcApiRequest, "performAPIRequest error [%s]: the time limit had passed", what.constData());
            co_return std::nullopt;
        }
        using std::chrono::milliseconds;
        // Takes the smaller of the attempt's limit and the time left: 8000 ms with 3000 ms left
        // gives 3000. The floor of 1 ms covers a deadline that passes just after the check above.
        // std::clamp needs its low bound not above its high one, so timeout must be at least 1 ms.
        const milliseconds attemptLimit =
            deadline ? std::clamp(milliseconds(deadline->remainingTime()), milliseconds(1), timeout) : timeout;
        auto sending = sendOnce(request, method.toLatin1(), payload, attemptLimit);
        Attempt outcome = co_await sending;
        if (!self) co_return std::nullopt;
        // Any answer ends the loop, even one whose body does not parse; only failed transfers are
        // tried again.
        if (outcome.kind == Attempt::Kind::Answer) {
            // Large bodies are parsed, and their pieces freed, off the main thread.
            QFuture<QVariantMap> parsed = engine::async(
                [status = outcome.status, parts = std::move(outcome.body)] { return replyMap(status, joined(parts)); });
            // No check of self is needed after this await, since nothing below uses the executor.
            const QVariantMap reply = co_await parsed;
            co_return reply;
        }
        qCWarning(lcApiRequest, "performAPIRequest error attempt %d [%s]: %s", attempt + 1, what.constData(),
                  qUtf8Printable(outcome.error));
        if (outcome.kind != Attempt::Kind::Retryable || attempt + 1 == kMaxAttempts) co_return std::nullopt;
        // With the default pause of 500 ms the waits are 500 ms and then 1000 ms.
        const std::chrono::milliseconds wait = settings_.retryPause * (attempt + 1);
        // Gives up at once instead of sleeping into the deadline: with 400 ms left and a 500 ms
        // pause, the next attempt could not start in time.
        if (deadline && deadline->remainingTime() <= wait.count()) {
            qCWarning(lcApiRequest, "performAPIRequest gave up [%s]: the time limit ends before the next attempt",
                      what.constData());
            co_return std::nullopt;
        }
        auto pausing = Clock::shared().sleep(wait);
        co_await pausing;
        if (!self) co_return std::nullopt;
        qCInfo(lcApiRequest, "performAPIRequest retry %d/%d [%s]", attempt + 1, kMaxAttempts - 1, what.constData());
    }
}

QCoro::Task<ApiRequestExecutor::Attempt> ApiRequestExecutor::sendOnce(QNetworkRequest request, QByteArray verb,
                                                                      std::optional<QByteArray> payload,
                                                                      std::chrono::milliseconds timeout) {
    // Redirects to the same host are followed within the attempt's own time-out, in real time as
    // the network thread keeps it.
    QPointer<ApiRequestExecutor> self(this);
    engine::SameHostNetwork::Hop hop{std::move(request), std::move(verb), std::move(payload)};
    // One deadline covers the whole redirect chain: if the first hop of an 8000 ms attempt takes
    // 3000 ms, the next gets about 5000 ms.
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    for (int hops = 0;; ++hops) {
        Attempt outcome;
        // Hop 0 is the original request, so exactly kMaxHops redirects may follow it.
        if (hops > engine::SameHostNetwork::kMaxHops) {
            outcome.error = QStringLiteral("too many redirects");
            co_return outcome;
        }
        auto sending = sendHop(hop, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
        outcome = co_await sending;
        // No next hop means this outcome is final, whether an answer or a failure. The caller
        // tests its own pointer when the executor is gone.
        if (!self || !outcome.next) co_return outcome;
        if (deadline.hasExpired()) {
            const QString error = QStringLiteral("timed out after %1 ms").arg(timeout.count());
            // Marked retryable, so running out of time between hops is treated by
            // performAPIRequest as a failure worth another attempt, which starts again from the
            // first address.
            outcome = Attempt{Attempt::Kind::Retryable, 0, {}, error, std::nullopt};
            co_return outcome;
        }
        hop = std::move(*outcome.next);
    }
}

QCoro::Task<ApiRequestExecutor::Attempt> ApiRequestExecutor::sendHop(engine::SameHostNetwork::Hop hop,
                                                                     std::chrono::milliseconds timeout) {
    QFuture<Attempt> exchanged = network_->send(std::move(hop), timeout, settings_.maxReplyBytes);
    const Attempt outcome = co_await exchanged;
    co_return outcome;
}

// Static, with a guarded pointer, because the coordinator may start the operation after the
// executor has been destroyed; it then yields no token.
QCoro::Task<std::optional<QString>> ApiRequestExecutor::refreshOperation(QPointer<ApiRequestExecutor> self,
                                                                         QString baseUrl, QString userId,
                                                                         Headers headers) {
    if (!self) co_return std::nullopt;
    auto renewing = self->requestTokenRefresh(baseUrl, userId, headers);
    const std::optional<QString> token = co_await renewing;
    co_return token;
}

QCoro::Task<std::optional<QString>> ApiRequestExecutor::requestTokenRefresh(QString baseUrl, QString userId,
                                                                            Headers headers) {
    const QVariantMap body{{QStringLiteral("deviceId"), headers.value(QStringLiteral("deviceId"))},
                           {QStringLiteral("userName"), userId}};
    // The App takes a renewal only for the session whose token the service refused.
    const QString replaced = headerValue(headers, QStringLiteral("Authorization"));
    // The refused token is not sent with the renewal. headers is this coroutine's own copy, so the
    // caller's map keeps its entry.
    removeHeader(headers, QStringLiteral("Authorization"));
    QPointer<ApiRequestExecutor> self(this);
    // The path has no leading slash and is appended as it stands, so baseUrl must end with one.
    // The limit applies to each attempt, and a 401 here only fails the renewal, since the check
    // for it is in apiRequest.
    auto request = performAPIRequest(QStringLiteral("POST"), baseUrl + kRefreshPath, std::nullopt, body, headers,
                                     kRefreshTimeout);
    const Reply reply = co_await request;
    if (!self || !reply) co_return std::nullopt;
    const std::optional<QString> code = codeText(reply->value(QStringLiteral("code")));
    const QVariant token = reply->value(QStringLiteral("token"));
    // Success needs code 0 or 200, as text or number, and a non-empty text token at the top level
    // of the reply. A missing code matches neither and fails.
    if ((code != QLatin1String("0") && code != QLatin1String("200")) || !args::isText(token) || token.toString().isEmpty()) {
        qCWarning(lcApiRequest, "session token renewal failed");
        co_return std::nullopt;
    }
    qCInfo(lcApiRequest, "session token renewed");
    // Sent before the request that needed it is repeated, so the App stores it first.
    if (tokenRefreshed_) tokenRefreshed_(token.toString(), replaced);
    co_return token.toString();
}

}  // namespace ov::host

#include "moc_api_request_executor.cpp"
