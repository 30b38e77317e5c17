/*
 * Measures outbounds by asking the core's controller for its delay test of a tag. ovTestDelay and
 * ovTestAllProxies go through testDelay, which turns a failure into kFailedDelay; ovFetchDelay
 * reports none instead and, when given no URL, picks one from the stored node list. running_ holds
 * the cancel signal of the current batch run: a newer run or the destructor fires it, and the
 * older run then returns marked as cancelled.
 */
#include "orvane/ovsingbox/ov_sing_box_latency.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_api.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/node_list/node_list_logic.h"
#include "orvane/utils/json_reader.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

namespace {

constexpr int kFailed = OutboundDelayItem::kFailedDelay;

// The core answers within the time-out it was given; a core that hangs is given up a little
// later.
std::chrono::milliseconds clientTimeout(std::chrono::milliseconds timeout) {
    // A time-out of 3000 ms waits 5000 ms here; a negative one counts as zero and waits 2000 ms.
    return std::max(timeout, std::chrono::milliseconds::zero()) + std::chrono::seconds(2);
}

// The answer's "delay" when it is a whole number.
std::optional<qint64> delayOf(const ControllerReply &reply) {
    if (!reply.ok()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject()) return std::nullopt;
    return JsonReader::wholeNumber(doc.object().value(QStringLiteral("delay")));
}

// The core takes its time-out in milliseconds.
ControllerClient::Query delayQuery(std::chrono::milliseconds timeout, const QString &url) {
    return {{QStringLiteral("timeout"), QString::number(timeout.count())}, {QStringLiteral("url"), url}};
}

}  // namespace

OVSingBoxLatency::OVSingBoxLatency(OVSingBox &box) : QObject(&box), box_(box) {}

OVSingBoxLatency::~OVSingBoxLatency() {
    // A run still waiting ends now instead of with its requests.
    if (running_) running_->fire();
}

void OVSingBoxLatency::refreshView() {
    if (refreshView_) {
        refreshView_();
        return;
    }
    NodeListLogic::shared().update();
}

QCoro::Task<int> OVSingBoxLatency::testDelay(QString tag, std::chrono::milliseconds timeout,
                                             std::shared_ptr<WakeSignal> cancel) {
    auto asking = box_.controller().send("GET", OVSingBoxApi::proxyDelay(tag),
                                         delayQuery(timeout, box_.endpoints().latencyEndpoint), {}, clientTimeout(timeout),
                                         std::move(cancel));
    const ControllerReply reply = co_await asking;
    const std::optional<qint64> delay = delayOf(reply);
    // A negative delay is no measurement: failed like a missing one.
    if (!delay || *delay < 0) co_return kFailed;
    // Capped while still 64 bits wide, so the narrowing cannot overflow. With a failure value of
    // 5000, an answer of 7300 becomes 5000 and reads as failed.
    co_return int(std::min<qint64>(*delay, kFailed));
}

QCoro::Task<OutboundDelayItem> OVSingBoxLatency::ovTestDelay(QString tag, std::chrono::milliseconds timeout) {
    auto testing = testDelay(tag, timeout, {});
    const int delay = co_await testing;
    co_return OutboundDelayItem{tag, delay};
}

QCoro::Task<DelayTestRun> OVSingBoxLatency::ovTestAllProxies(QStringList tags, std::chrono::milliseconds timeout) {
    QPointer<OVSingBoxLatency> self(this);
    // The older run keeps its own pointer to this signal, so it still sees it fired after running_
    // is replaced below.
    if (running_) running_->fire();
    const auto cancel = std::make_shared<WakeSignal>();
    running_ = cancel;

    DelayTestRun run;
    run.items.reserve(tags.size());
    refreshView();
    // With batches of 20, 45 tags run as 0 to 19, 20 to 39 and 40 to 44.
    for (qsizetype start = 0; start < tags.size(); start += kBatchSize) {
        const qsizetype end = std::min<qsizetype>(start + kBatchSize, tags.size());
        // Every test of the batch is under way before the first answer is awaited.
        std::vector<QCoro::Task<int>> batch;
        batch.reserve(std::size_t(end - start));
        for (qsizetype i = start; i < end; ++i) batch.push_back(testDelay(tags[i], timeout, cancel));
        QList<OutboundDelayItem> done;
        // Awaited in tag order, so the items follow `tags` however the answers arrive. The loop
        // uses only locals, which lets the check for a deleted object wait until after it.
        for (qsizetype i = start; i < end; ++i) {
            const int delay = co_await batch[std::size_t(i - start)];
            done.append(OutboundDelayItem{tags[i], delay});
        }
        // An interrupted batch is dropped whole, since its failures may come from the
        // cancellation. Items of earlier batches stay in the result.
        if (!self || cancel->isFired()) {
            run.cancelled = true;
            co_return run;
        }
        run.items.append(done);
        refreshView();
    }
    // refreshView may have started a newer run; running_ is then that run's signal, and clearing
    // it would leave that run impossible to cancel.
    if (running_ == cancel) running_.reset();
    co_return run;
}

QCoro::Task<std::optional<int>> OVSingBoxLatency::ovFetchDelay(QString tag, std::chrono::milliseconds timeout,
                                                               QString url) {
    QPointer<OVSingBoxLatency> self(this);
    if (url.isEmpty()) {
        auto choosing = delayUrlFor(tag);
        url = co_await choosing;
        if (!self) co_return std::nullopt;
    }
    auto asking = box_.controller().send("GET", OVSingBoxApi::proxyDelay(tag), delayQuery(timeout, url), {},
                                         clientTimeout(timeout));
    const ControllerReply reply = co_await asking;
    const std::optional<qint64> delay = delayOf(reply);
    // Only the range of int is checked here. Negative delays pass through, and lsIsNetworkOk
    // rejects them itself.
    if (!delay || *delay < std::numeric_limits<int>::min() || *delay > std::numeric_limits<int>::max()) co_return std::nullopt;
    co_return int(*delay);
}

QCoro::Task<bool> OVSingBoxLatency::lsIsNetworkOk(QString url) {
    auto fetching = ovFetchDelay(QStringLiteral("direct"), kNetworkCheckTimeout, url);
    const std::optional<int> delay = co_await fetching;
    co_return delay && *delay >= 0;
}

// "[jp] node-a:443" gives "node-a": the part after the first blank, without the port. A tag with
// no blank is used from its start.
QString OVSingBoxLatency::tagAddress(const QString &tag) {
    const qsizetype blank = tag.indexOf(QLatin1Char(' '));
    QString address = blank < 0 ? tag : tag.mid(blank + 1);
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) address.truncate(colon);
    return address;
}

const std::optional<QStringList> &OVSingBoxLatency::storedIps(const std::shared_ptr<const DecodedNodeList> &decoded) {
    // A failover tests member after member against the same list: read it once.
    if (decoded == ipsSource_) return ips_;
    // Recorded before reading, so a list that cannot be read is remembered as none and not tried
    // again. Holding the pointer also keeps the old list alive, so a new one cannot appear at the
    // same address and pass for it.
    ipsSource_ = decoded;
    ips_.reset();
    QStringList ips;
    if (decoded->nodes) {
        ips.reserve(decoded->nodes->size());
        // The node reads a missing "ip" as "null": no address starts that way.
        for (const NodeModel &node : *decoded->nodes) ips << (node.ip() == QLatin1String("null") ? QString() : node.ip());
        ips_ = std::move(ips);
        return ips_;
    }
    const std::optional<QJsonArray> list = decoded->parseAgain();
    if (!list) return ips_;
    ips.reserve(list->size());
    for (const QJsonValue &node : *list) {
        const QJsonValue ip = node.toObject().value(QStringLiteral("ip"));
        // A node without an address still adds an empty entry, which no address can match.
        ips << (ip.isNull() || ip.isUndefined() ? QString() : JsonReader::textFormOf(ip));
    }
    ips_ = std::move(ips);
    return ips_;
}

QCoro::Task<QString> OVSingBoxLatency::delayUrlFor(QString tag) {
    QPointer<OVSingBoxLatency> self(this);
    auto reading = NodeListCache::shared().stored();
    const NodeListCache::Decoded decoded = co_await reading;
    if (!self) co_return QString();
    const WatchEndpoints &endpoints = box_.endpoints();
    if (!decoded || decoded->isEmpty) co_return endpoints.latencyEndpoint;
    // Refers to this object's cache, which another call may replace; no wait may come between here
    // and the loop.
    const std::optional<QStringList> &ips = storedIps(decoded);
    if (!ips) co_return endpoints.latencyEndpoint;
    const QString address = tagAddress(tag);
    // An empty address is a prefix of every entry and would match the first node.
    if (address.isEmpty()) co_return endpoints.latencyEndpoint;
    for (const QString &ip : *ips) {
        if (!ip.startsWith(address)) continue;
        // The first matching node decides: "a_b_c_d" has three underscores and takes the
        // connectivity URL, "a_b" the latency one.
        co_return ip.count(QLatin1Char('_')) >= 3 ? endpoints.connectivityEndpoint : endpoints.latencyEndpoint;
    }
    co_return endpoints.latencyEndpoint;
}

}  // namespace ov

#include "moc_ov_sing_box_latency.cpp"
