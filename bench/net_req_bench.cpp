// 50 concurrent OVReqUtils::get calls through the OrVane channel and the host's executor to the
// in-process service stand-in, with the full header set. Besides the time per batch it reports
// how long the main thread was busy with one event at most, and the longest gap between ticks
// of a 1 ms heartbeat on the main thread.

#include <benchmark/benchmark.h>


#include <vector>

#include "bench/support/main_thread_watch.h"
#include "engine/messenger.h"
#include "host/ov_apple_plugin.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/or_vane_channel.h"
#include "standins/service/service_standin.h"

namespace {

using ov::bench::Heartbeat;
using ov::bench::TimedApplication;

// Fixed header inputs (English, light mode, an empty adagent), so the headers don't depend on the
// machine's settings.
struct Inputs : ov::HeaderInputs {
    QString languageTag() const override { return QStringLiteral("en"); }
    bool isDarkMode() const override { return false; }
    QString adagent() const override { return {}; }
};

// Turns the end of the coroutine into a plain flag that a caller outside any coroutine can poll
// while it runs the event loop.
QCoro::Task<void> buildHeaders(ov::OVReqUtils *client, bool *done) {
    co_await client->ovInitDio();
    *done = true;
}

// Takes the request by value so that the task lives in this coroutine's frame until it finishes.
// Both counters are written after the await, so they must outlive it. A missing reply, a code
// other than 200 and an exception each add one failure, and answered rises in every case: with 2
// of 50 calls throwing, answered still reaches 50 and the batch ends.
QCoro::Task<void> countReply(QCoro::Task<std::optional<QVariantMap>> request, int *answered, int *failures) {
    try {
        const auto reply = co_await std::move(request);
        if (!reply || reply->value(QStringLiteral("code")) != QVariant(qlonglong(200))) ++*failures;
    } catch (...) {
        ++*failures;
    }
    ++*answered;
}

// Sets up the channel, host plugin and client, runs one unmeasured batch, then times the rest.
// failures also covers the unmeasured batch.
void runBatches(benchmark::State &state, const QString &path, bool serviceThread) {
    constexpr int kConcurrent = 50;
    ov::bench::ThreadedServiceStandin service(serviceThread, ov::bench::largeNodeListSettings);
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.registerOn(&messenger);
    ov::OrVaneChannel::install(&messenger);
    ov::OVReqUtils::setApiList({service.baseUrl()});
    ov::OVReqUtils client;
    client.setHeaderInputs(std::make_shared<Inputs>());
    bool built = false;
    auto building = buildHeaders(&client, &built);
    while (!built) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    int failures = 0;
    auto batch = [&] {
        int answered = 0;
        // QCoro tasks start when called, so all 50 requests are under way before the loop below
        // handles the first reply.
        std::vector<QCoro::Task<void>> running;
        running.reserve(kConcurrent);
        for (int i = 0; i < kConcurrent; ++i) running.push_back(countReply(client.get(path), &answered, &failures));
        while (answered < kConcurrent) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    batch();  // opens the connections

    Heartbeat heartbeat;
    // This maximum is static and would otherwise carry over events from the setup, the first batch
    // or an earlier benchmark.
    TimedApplication::longestEventNs = 0;
    heartbeat.start();
    for (auto _ : state) batch();
    heartbeat.stop();
    // The messenger is local to this function, so the channel lets go of it before it is
    // destroyed.
    ov::OrVaneChannel::install(nullptr);
    // Counts requests, not batches: 10 iterations give 500 items.
    state.SetItemsProcessed(state.iterations() * kConcurrent);
    state.counters["longest_event_ms"] = double(TimedApplication::longestEventNs) / 1e6;
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
    state.counters["failures"] = failures;
}

void BM_Version_ServiceThread(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", true); }
void BM_NodeList_ServiceThread(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", true); }
void BM_Version_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", false); }
void BM_NodeList_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", false); }

// Wall time is used because the main thread sleeps while it waits for replies, which its CPU time
// would leave out.
BENCHMARK(BM_Version_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Version_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return ov::bench::runBenchmarks<TimedApplication>(argc, argv); }
