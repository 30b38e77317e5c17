// 50 concurrent "apiRequest" calls from the App side through the channel and the host's
// executor to the in-process service stand-in. Besides the time per batch it reports how long
// the main thread was busy with one event at most, and the longest gap between ticks of a 1 ms
// heartbeat on the main thread.

#include <benchmark/benchmark.h>

#include "bench/support/main_thread_watch.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/api_request_executor.h"
#include "host/ov_apple_plugin.h"
#include "standins/service/service_standin.h"

namespace {

using ov::bench::Heartbeat;
using ov::bench::TimedApplication;

// Every object here lives for one call of the function. The messenger is declared before the
// plugin and the channel that are given its address, so it is destroyed after both.
void runBatches(benchmark::State &state, const QString &path, bool serviceThread) {
    constexpr int kConcurrent = 50;
    ov::bench::ThreadedServiceStandin service(serviceThread, ov::bench::largeNodeListSettings);
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.registerOn(&messenger);
    ov::engine::MethodChannel app(&messenger, QStringLiteral("OrVane"), ov::engine::Side::App);
    const QVariantMap args{{"method", "GET"},
                           {"baseUrl", service.baseUrl()},
                           {"path", path},
                           {"headers", QVariantMap{{"User-Agent", "Or Vane"}, {"orvane", "1"}}},
                           {"userId", QString()},
                           {"timeout", 10000}};

    int failures = 0;
    // The reply callback captures `answered` by reference, so a batch must not return before all
    // 50 replies are in. The wait processes events on this thread until then.
    auto batch = [&] {
        int answered = 0;
        for (int i = 0; i < kConcurrent; ++i) {
            app.invokeMethod(QStringLiteral("apiRequest"), args, [&](const ov::engine::MethodResponse &r) {
                ++answered;
                // A call counts as failed when the channel reports an error or the reply map's
                // "code" is not 200. The count starts before the warm-up batch, so a failure there
                // shows too.
                if (!r.isSuccess() || r.value.toMap().value("code") != QVariant(qlonglong(200))) ++failures;
            });
        }
        while (answered < kConcurrent) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    batch();  // opens the connections

    Heartbeat heartbeat;
    // The maximum is static and outlives a run, so it is cleared here, after the warm-up, to keep
    // earlier events out of the figure.
    TimedApplication::longestEventNs = 0;
    heartbeat.start();
    for (auto _ : state) batch();
    heartbeat.stop();
    // One iteration is 50 calls, so the items per second reported are calls, not batches.
    state.SetItemsProcessed(state.iterations() * kConcurrent);
    state.counters["longest_event_ms"] = double(TimedApplication::longestEventNs) / 1e6;
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
    state.counters["failures"] = failures;
}

void BM_Version_ServiceThread(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", true); }
void BM_NodeList_ServiceThread(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", true); }
void BM_Version_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", false); }
void BM_NodeList_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", false); }

// Real time decides the figure because this thread mostly waits for events, and its CPU time would
// leave that waiting out.
BENCHMARK(BM_Version_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Version_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return ov::bench::runBenchmarks<TimedApplication>(argc, argv); }
