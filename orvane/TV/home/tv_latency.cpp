/*
 * Measures delays by asking the engine's controller to test outbounds by name. testAll() splits
 * its list into batches, starts a detached coroutine per name and waits until a shared counter
 * reaches zero before it begins the next batch. Failures of different kinds become the same delay
 * value, so callers can compare results without a separate error path. The tester behind shared()
 * is replaceable.
 */
#include "orvane/TV/home/tv_latency.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/ov_sing_box_api.h"
#include "orvane/utils/detached.h"

namespace ov {

namespace {

// Limits how many requests one run has open at once: 45 names go out as 20, 20 and 5.
constexpr int kBatchSize = 20;
const QString kTestUrl = QStringLiteral("https://www.gstatic.com/generate_204");

// One batch's results as they come in.
class BatchState : public QObject {
    Q_OBJECT
public:
    explicit BatchState(int count) : remaining(count) {}
    int remaining;
    QHash<QString, int> delays;
    // Each test must call this exactly once; a missed call would leave testAll() waiting for
    // done().
    void finishOne() {
        if (--remaining == 0) emit done();
    }
signals:
    void done();
};

// The core's delay tests over its controller; a newer batch run ends an older one.
class EngineLatency : public TvLatency {
public:
    QCoro::Task<int> testDelay(QString name, std::chrono::milliseconds timeout) override {
        ControllerClient::Query query;
        query.append(qMakePair(QStringLiteral("timeout"), QString::number(timeout.count())));
        query.append(qMakePair(QStringLiteral("url"), kTestUrl));
        // The request may take one second longer than the test, so the engine has time to report
        // its own timeout before the client gives up.
        const ControllerReply reply = co_await OVSingBox::shared().controller().send(
            "GET", OVSingBoxApi::proxyDelay(name), query, {}, timeout + std::chrono::seconds(1));
        if (!reply.ok()) co_return OutboundDelayItem::kFailedDelay;
        const QJsonValue delay = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("delay"));
        // A malformed body or a missing field yields a value that is not a number, and so ends
        // here as a failure too.
        if (!delay.isDouble() || delay.toDouble() < 0) co_return OutboundDelayItem::kFailedDelay;
        // Slower answers are capped at the failure value, so no result is larger than it.
        co_return qMin(delay.toInt(), OutboundDelayItem::kFailedDelay);
    }

    QCoro::Task<std::optional<QList<OutboundDelayItem>>> testAll(QStringList names,
                                                                  std::chrono::milliseconds timeout) override {
        // A later call raises generation_, which tells this run that it has been replaced.
        const quint64 run = ++generation_;
        QList<OutboundDelayItem> results;
        for (qsizetype start = 0; start < names.size(); start += kBatchSize) {
            const QStringList batch = names.mid(start, kBatchSize);
            auto state = std::make_shared<BatchState>(int(batch.size()));
            for (const QString &name : batch) startDetached(testInto(state, name, timeout), "delay test");
            // Tests that finish without suspending have already emitted done(); waiting for it
            // then would never end.
            if (state->remaining > 0) co_await qCoro(state.get(), &BatchState::done);
            // Checked after each batch, so a replaced run still sits out the batch in progress but
            // starts no further one.
            if (run != generation_) co_return std::nullopt;
            // Walks the names, not the hash, so results keep the order of the input whatever order
            // the tests finished in.
            for (const QString &name : batch) {
                results.append({name, state->delays.value(name, OutboundDelayItem::kFailedDelay)});
            }
        }
        co_return results;
    }

private:
    // Takes its arguments by value because the coroutine can outlive the loop that started it. The
    // delay is stored before finishOne(), which may resume testAll() straight away.
    QCoro::Task<void> testInto(std::shared_ptr<BatchState> state, QString name, std::chrono::milliseconds timeout) {
        const int delay = co_await testDelay(name, timeout);
        state->delays.insert(name, delay);
        state->finishOne();
    }

    quint64 generation_ = 0;
};

std::unique_ptr<TvLatency> &instance() {
    static std::unique_ptr<TvLatency> latency = std::make_unique<EngineLatency>();
    return latency;
}

}  // namespace

TvLatency &TvLatency::shared() { return *instance(); }

void TvLatency::replaceShared(std::unique_ptr<TvLatency> latency) {
    // Destroys the previous tester, so a reference obtained from shared() must not be kept across
    // this call.
    instance() = latency ? std::move(latency) : std::make_unique<EngineLatency>();
}

}  // namespace ov

#include "tv_latency.moc"
