/*
 * Installs endpoint lists that the host has tested and runs direct reachability tests. Lists
 * arrive either as the answer to ovGetAvailableApiAndWeb() or through installBackgroundUpdate();
 * both check the kinds of the members first and then share install(), which changes the
 * process-wide lists in OVReqUtils and the base address of requests_. ovTestDomain() is separate
 * from this: it uses its own network manager and reports through callbacks.
 */
#include "orvane/net_req/ov_req_service.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <memory>
#include <optional>

#include "engine/arg_check.h"
#include "engine/clock.h"
#include "engine/method_codec.h"
#include "orvane/net_req/endpoint_settings.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/reply_map.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/or_vane_channel.h"

namespace ov {

namespace {

namespace args = engine::args;

// The host's reply, however late it comes; the caller may have stopped waiting by then. Its
// limit fires `ended` too, with no response.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    // Still empty once the wait is over if the limit came first.
    std::optional<engine::MethodResponse> response;
    bool isOver() const { return over_; }
    void limit(std::chrono::milliseconds limit) {
        timer_.start(limit, [this] { end(); });
    }
    // The first of reply and limit wins; whatever comes second is ignored.
    void deliver(const engine::MethodResponse &r) {
        if (over_) return;
        response = r;
        end();
    }
Q_SIGNALS:
    void ended();

private:
    void end() {
        // Set before the signal, so that whoever is woken by it already sees isOver() as true.
        over_ = true;
        timer_.stop();
        Q_EMIT ended();
    }
    ClockTimer timer_;
    bool over_ = false;
};

// A member that is absent or null takes `fallback`; one of another kind is none.
std::optional<QStringList> textsOr(const QVariantMap &m, const QString &key, const QStringList &fallback) {
    const QVariant v = m.value(key);
    if (args::isNull(v)) return fallback;
    if (!args::isTextList(v)) return std::nullopt;
    QStringList out;
    for (const QVariant &e : v.toList()) out << e.toString();
    return out;
}

std::optional<QString> textOr(const QVariantMap &m, const QString &key, const QString &fallback) {
    const QVariant v = m.value(key);
    if (args::isNull(v)) return fallback;
    if (!args::isText(v)) return std::nullopt;
    return v.toString();
}

std::optional<bool> flagOr(const QVariantMap &m, const QString &key, bool fallback) {
    const QVariant v = m.value(key);
    if (args::isNull(v)) return fallback;
    if (!args::isBool(v)) return std::nullopt;
    return v.toBool();
}

// The reply is left to the event loop to delete, because the coroutine may be resumed from inside
// the reply's own finished signal, where a direct delete is not allowed.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

}  // namespace

void CancelToken::cancel() {
    // A second cancel() does nothing, so the signal is emitted at most once.
    if (cancelled_) return;
    cancelled_ = true;
    Q_EMIT cancelled();
}

OVReqService &OVReqService::shared() {
    static OVReqService service(OVReqUtils::shared());
    return service;
}

OVReqService::OVReqService(OVReqUtils &requests) : requests_(requests) {}

// The application may have deleted the manager already; the QPointer is then null and the delete
// has no effect.
OVReqService::~OVReqService() { delete network_.data(); }

QCoro::Task<void> OVReqService::ovGetAvailableApiAndWeb() {
    const std::optional<engine::MethodChannel> channel = OrVaneChannel::shared();
    if (!channel) co_return;
    // Shared with the reply callback, so a reply that comes after this coroutine has ended still
    // finds a live object to write to.
    auto waiter = std::make_shared<ReplyWaiter>();
    const QVariantMap arguments{{QStringLiteral("apiList"), OVReqUtils::apiList()},
                                {QStringLiteral("webList"), OVReqUtils::webList()}};
    channel->invokeMethod(kGetAvailableApiAndWeb, arguments,
                          [waiter](const engine::MethodResponse &r) { waiter->deliver(r); });
    // The callback may have run inside invokeMethod() already. Its signal would then be past, and
    // waiting for it here would never end.
    if (!waiter->isOver()) {
        waiter->limit(answerLimit_);
        auto waiting = qCoro(waiter.get(), &ReplyWaiter::ended);
        co_await waiting;
    }
    // No answer in time counts as none; a late one is dropped with the waiter.
    if (!waiter->response || !waiter->response->isSuccess()) co_return;
    const QVariant value = ReplyMap::withTextKeys(waiter->response->value);
    if (!args::isMap(value)) co_return;
    const QVariantMap answer = value.toMap();

    // A list the host leaves out falls back to the one in force, so a partial answer changes only
    // what it names. The interval is the exception: left out, it goes back to
    // kDefaultSpeedInterval.
    const std::optional<QStringList> api = textsOr(answer, QStringLiteral("api"), OVReqUtils::apiList());
    const std::optional<QStringList> web = textsOr(answer, QStringLiteral("web"), OVReqUtils::webList());
    const std::optional<QStringList> direct = textsOr(answer, QStringLiteral("direct"), OVReqUtils::directList());
    const std::optional<QString> interval = textOr(answer, QStringLiteral("speedInterval"), kDefaultSpeedInterval);
    const std::optional<bool> success = flagOr(answer, QStringLiteral("success"), false);
    // One member of the wrong kind rejects the whole answer, and a missing "success" counts as
    // false.
    if (!api || !web || !direct || !interval || !success || !*success) co_return;
    install(*api, *web, *direct, *interval, false);
}

void OVReqService::installBackgroundUpdate(const QVariant &arguments) {
    const QVariant value = ReplyMap::withTextKeys(arguments);
    if (!args::isMap(value)) return;
    const QVariantMap update = value.toMap();
    const std::optional<bool> success = flagOr(update, QStringLiteral("success"), false);
    if (!success || !*success) return;
    // With "api" missing, install() gets no candidate for the base and changes nothing. With "web"
    // missing but a usable "api", the web list is emptied, unlike in ovGetAvailableApiAndWeb().
    const std::optional<QStringList> api = textsOr(update, QStringLiteral("api"), {});
    const std::optional<QStringList> web = textsOr(update, QStringLiteral("web"), {});
    const std::optional<QStringList> direct = textsOr(update, QStringLiteral("direct"), OVReqUtils::directList());
    const std::optional<QString> interval = textOr(update, QStringLiteral("speedInterval"), kDefaultSpeedInterval);
    if (!api || !web || !direct || !interval) return;
    install(*api, *web, *direct, *interval, true);
}

bool OVReqService::install(const QStringList &api, const QStringList &web, const QStringList &direct,
                           const QString &speedInterval, bool intervalFirst) {
    // Requests carry the session token to the API base: without an https base left, the lists
    // in force stay. A web list whose every entry is refused keeps the one in force too.
    const QStringList apiBases = EndpointSettings::installable(api);
    // Settled before anything is changed, so a refusal leaves lists, base and interval untouched.
    // The base is the first accepted entry: if the first of three is refused, the second one is
    // used.
    const std::optional<QString> base = OVReqUtils::firstEntry(apiBases);
    if (!base) return false;
    QStringList webBases = EndpointSettings::installable(web);
    // Two web entries that are both refused leave the current list in place, whereas a list that
    // was empty from the start is installed as empty.
    if (webBases.isEmpty() && !web.isEmpty()) webBases = OVReqUtils::webList();

    // The sink runs at one of two points: before the lists change for a background update, after
    // them for an answer to our own question.
    if (intervalFirst && speedInterval_) speedInterval_(speedInterval);
    OVReqUtils::setApiList(apiBases);
    OVReqUtils::setWebList(webBases);
    OVReqUtils::setDirectList(direct);
    requests_.setBaseUrl(*base);
    if (!intervalFirst && speedInterval_) speedInterval_(speedInterval);
    return true;
}

QNetworkAccessManager *OVReqService::network() {
    // Created at first use, and again if the earlier manager was destroyed, since the QPointer
    // then reads as null.
    if (!network_) {
        // Owned by the application, so the process-wide service never outlives it.
        network_ = new QNetworkAccessManager(QCoreApplication::instance());
        // A direct connection even while a system or application proxy is set.
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    return network_;
}

QCoro::Task<void> OVReqService::ovTestDomain(QString url, ErrorCallback onError, SuccessCallback onSuccess,
                                             std::chrono::seconds timeout, QPointer<CancelToken> cancelTk) {
    // A token cancelled earlier will not emit its signal again, so connecting to it below would
    // have no effect.
    if (cancelTk && cancelTk->isCancelled()) {
        onError(QStringLiteral("Operation canceled"));
        co_return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("orvane", "1");
    QNetworkReply *reply = network()->get(request);
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);

    // abort() leaves the same kind of error on the reply for a time-out and for a cancellation;
    // this flag tells them apart.
    auto timedOut = std::make_shared<bool>(false);
    ClockTimer limit;
    // A negative timeout is treated as zero.
    limit.start(std::max(timeout, std::chrono::seconds::zero()), [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // The reply is the receiver, so the connection ends with it and a token that lives longer
    // cannot reach a deleted reply.
    if (cancelTk) QObject::connect(cancelTk.data(), &CancelToken::cancelled, reply, &QNetworkReply::abort);

    co_await reply;
    // Stopped before the callbacks run, so the limit cannot abort a finished reply while it is
    // being read.
    limit.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested first, because a timed-out reply carries an error as well and would otherwise be
    // reported with the text of a cancellation.
    if (*timedOut) {
        onError(QStringLiteral("Connection timed out after %1 s").arg(timeout.count()));
    } else if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        onError(reply->errorString());
    } else if (const int code = status.toInt(); code == 200) {
        onSuccess({code, reply->readAll()});
    } else if (code > 200 && code <= 299) {
        // Only 204 shows a toast, and it is still reported as an error: the callback gets
        // "statusCode:204".
        if (code == 204 && feedback_) feedback_->showToast(kStatus204Toast);
        onError(QStringLiteral("statusCode:") + QString::number(code));
    } else {
        // A status Qt does not count as an error (an unfollowed redirect, say).
        onError(QStringLiteral("Request failed with status code %1").arg(code));
    }
}

}  // namespace ov

#include "ov_req_service.moc"

#include "moc_ov_req_service.cpp"
