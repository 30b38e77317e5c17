/*
 * Answers a call for the API and web lists, from the prober's stored defaults when they hold a
 * result for the current VPN state, otherwise from a probe the caller waits for. handle() starts
 * the answer() coroutine, which awaits getAvailableApiAndWeb() for the reply and, when that came
 * from the store, hands a reprobe() to the prober's background tasks. Both probing paths save a
 * successful result through store(). The object may be destroyed during a wait, so each coroutine
 * checks a QPointer before it touches the object again.
 */
#include "available_api_and_web.h"

#include <QElapsedTimer>

#include "engine/arg_check.h"
#include "host/background_tasks.h"
#include "host/endpoint_list.h"
#include "host/endpoint_prober.h"
#include "host/host_defaults.h"
#include "host/log.h"

namespace ov::host {

namespace {

const QString kApi = QStringLiteral("api");
const QString kWeb = QStringLiteral("web");
const QString kDirect = QStringLiteral("direct");
const QString kSpeedInterval = QStringLiteral("speedInterval");

// {api, web, direct, speedInterval} of a stored or fresh result, each member that is missing or
// of another kind replaced by the call's list, an empty list or "15".
QVariantMap fourMembers(const QVariantMap &from, const QStringList &apiList, const QStringList &webList) {
    // The success and fromCache flags are left out, so store() doesn't save them and the cached
    // path has to add its own before it replies.
    return {{kApi, StoredValue::textList(from.value(kApi)).value_or(apiList)},
            {kWeb, StoredValue::textList(from.value(kWeb)).value_or(webList)},
            {kDirect, StoredValue::textList(from.value(kDirect)).value_or(QStringList())},
            {kSpeedInterval, StoredValue::text(from.value(kSpeedInterval)).value_or(EndpointProber::kDefaultSpeedInterval)}};
}

// Milliseconds with two decimals: 1234567 ns become "1.23".
QString millisSince(const QElapsedTimer &clock) { return QString::number(double(clock.nsecsElapsed()) / 1e6, 'f', 2); }

}  // namespace

AvailableApiAndWeb::AvailableApiAndWeb(EndpointProber *prober, QObject *parent) : QObject(parent), prober_(prober) {}

QVariantMap AvailableApiAndWeb::invalidParameters() {
    return {{kApi, QVariantList()},
            {kWeb, QVariantList()},
            {QStringLiteral("success"), false},
            {QStringLiteral("fromCache"), false},
            {QStringLiteral("error"), QStringLiteral("Invalid parameters")}};
}

void AvailableApiAndWeb::handle(const QVariant &arguments, const engine::MethodResult &result) {
    // The returned task is dropped and the coroutine runs on by itself, which is why it takes both
    // arguments by value.
    answer(arguments, result);
}

QCoro::Task<> AvailableApiAndWeb::answer(QVariant arguments, engine::MethodResult result) {
    // The probe may outlast this object. The reply still goes out then, from the coroutine's own
    // copy of result, and only the re-probe is skipped.
    QPointer<AvailableApiAndWeb> self(this);
    auto answering = getAvailableApiAndWeb(std::move(arguments));
    const Answer answered = co_await answering;
    result.success(answered.reply);
    // Started only now: a re-probe with nothing to wait for sends its update at once, and the
    // update must follow the stale answer it replaces, never overtake it.
    if (!self || !answered.reprobe) co_return;
    const Reprobe &r = *answered.reprobe;
    prober_->background().run(reprobe(self, r.apiList, r.webList, r.vpnState, r.cacheKey), QStringLiteral("re-probe"));
}

QCoro::Task<AvailableApiAndWeb::Answer> AvailableApiAndWeb::getAvailableApiAndWeb(QVariant arguments) {
    if (!engine::args::isMap(arguments)) co_return Answer{invalidParameters(), std::nullopt};
    const QVariantMap call = arguments.toMap();
    const std::optional<QStringList> apiList = StoredValue::textList(call.value(QStringLiteral("apiList")));
    const std::optional<QStringList> webList = StoredValue::textList(call.value(QStringLiteral("webList")));
    if (!apiList || !webList) co_return Answer{invalidParameters(), std::nullopt};

    QElapsedTimer clock;
    clock.start();
    // Read once, before the wait: the probe, the store key and a later re-probe all use this value
    // even if the VPN state changes meanwhile.
    const bool vpnState = vpnCheck_ ? vpnCheck_() : false;
    const QString cacheKey = resultCacheKey(vpnState);
    qCInfo(lcApiList, "getAvailableApiAndWeb: start (VPN %s)", vpnState ? "up" : "down");

    if (const std::optional<QVariantMap> cached = prober_->defaults().map(cacheKey)) {
        // The call's lists only stand in for missing or damaged members here; the re-probe gets
        // them in full.
        QVariantMap reply = fourMembers(*cached, *apiList, *webList);
        reply.insert(QStringLiteral("success"), true);
        reply.insert(QStringLiteral("fromCache"), true);
        qCInfo(lcApiList, "getAvailableApiAndWeb: answered from %s in %s ms", qUtf8Printable(cacheKey),
               qUtf8Printable(millisSince(clock)));
        co_return Answer{reply, Reprobe{*apiList, *webList, vpnState, cacheKey}};
    }

    QPointer<AvailableApiAndWeb> self(this);
    auto probing = prober_->fetchAndTestAPIs(*apiList, *webList, vpnState);
    const QVariantMap result = co_await probing;
    // A failed probe is still the answer but isn't stored, so no later call is answered from it.
    if (self && result.value(QStringLiteral("success")).toBool()) self->store(cacheKey, result, *apiList, *webList);
    qCInfo(lcApiList, "getAvailableApiAndWeb: probed in %s ms", qUtf8Printable(millisSince(clock)));
    co_return Answer{result, std::nullopt};
}

QCoro::Task<> AvailableApiAndWeb::reprobe(QPointer<AvailableApiAndWeb> self, QStringList apiList, QStringList webList,
                                          bool vpnState, QString cacheKey) {
    if (!self) co_return;
    auto probing = self->prober_->fetchAndTestAPIs(apiList, webList, vpnState);
    const QVariantMap result = co_await probing;
    // Written under the key of the call's time, even when the VPN state changed since.
    if (!self || !result.value(QStringLiteral("success")).toBool()) co_return;
    // After a failure this isn't reached: the stored result stays as it was and no update goes
    // out.
    self->store(cacheKey, result, apiList, webList);
    // The update is the probe's whole result, not just the four members that were stored.
    if (self->sendUpdate_) self->sendUpdate_(result);
}

void AvailableApiAndWeb::store(const QString &cacheKey, const QVariantMap &result, const QStringList &apiList,
                               const QStringList &webList) const {
    prober_->defaults().setMap(cacheKey, fourMembers(result, apiList, webList));
    qCInfo(lcApiList, "probe result stored under %s", qUtf8Printable(cacheKey));
}

}  // namespace ov::host

#include "moc_available_api_and_web.cpp"
