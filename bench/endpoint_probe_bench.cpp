// A foreground "getAvailableApiAndWeb" over 15 endpoints with the product's time-outs: 3 answer
// their check slowly (0.5, 1 and 2 s), 2 refuse connections and 1 never answers. The stand-ins
// run on a thread of their own. Besides the wall time per probe it reports the longest gap
// between ticks of a 1 ms heartbeat on the main thread, which the probe must never block.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/main_thread_watch.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/available_api_and_web.h"
#include "host/background_tasks.h"
#include "host/endpoint_prober.h"
#include "host/host_defaults.h"
#include "host/ov_apple_plugin.h"
#include "standins/service/service_standin.h"

namespace {

using ov::standins::PathRule;
using ov::standins::ServiceStandin;

constexpr int kApi = 8;
constexpr int kWeb = 5;
constexpr int kRefusing = 2;
const int kSlowMs[] = {500, 1000, 2000};

quint16 refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The 13 answering stand-ins on one thread; the endpoint lists they all hand out.
class Endpoints {
public:
    Endpoints() {
        QSemaphore ready;
        thread_.reset(QThread::create([this, &ready] {
            std::vector<std::unique_ptr<ServiceStandin>> services;
            for (int i = 0; i < kApi + kWeb; ++i) {
                services.push_back(std::make_unique<ServiceStandin>());
                services.back()->start();
                (i < kApi ? api : web) << (i < kApi ? services.back()->apiBaseUrl() : services.back()->baseUrl());
            }
            for (int i = 0; i < kRefusing; ++i) web << QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
            for (int i = 0; i < 3; ++i) {
                PathRule slow;
                slow.delayMs = kSlowMs[i];
                services[i]->setRule(QStringLiteral("/app/tourist/ovapiCheckak"), slow);
            }
            PathRule hanging;
            hanging.delayMs = 3600 * 1000;
            services[3]->setRule(QStringLiteral("/app/tourist/ovapiCheckak"), hanging);
            for (auto &s : services)
                s->data().insert("endpointList", QJsonObject{{"api", QJsonArray::fromStringList(api)},
                                                             {"website", QJsonArray::fromStringList(web)}});
            ready.release();
            QEventLoop loop;  // ended by the thread's quit()
            loop.exec();
        }));
        thread_->start();
        ready.acquire();
    }
    ~Endpoints() {
        thread_->quit();
        thread_->wait();
    }
    QStringList api;
    QStringList web;

private:
    std::unique_ptr<QThread> thread_;
};

void BM_ForegroundProbe15(benchmark::State &state) {
    Endpoints endpoints;
    QTemporaryDir dir;
    ov::engine::Messenger messenger;
    ov::host::OvApplePlugin plugin;
    plugin.endpointProber()->settings().allowLoopbackHttp = true;
    ov::engine::MethodChannel app(&messenger, QStringLiteral("OrVane"), ov::engine::Side::App);
    plugin.registerOn(&messenger);
    const QVariantMap args{{"apiList", endpoints.api}, {"webList", endpoints.web}};

    qint64 longestProbeNs = 0;
    ov::bench::Heartbeat heartbeat;
    int iteration = 0;
    for (auto _ : state) {
        // A fresh defaults file each time: no stored result, no stored endpoint list.
        ov::host::HostDefaults defaults(QDir(dir.path()).filePath(QStringLiteral("d%1.json").arg(iteration++)));
        plugin.endpointProber()->setDefaults(&defaults);
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        bool answered = false;
        app.invokeMethod(QStringLiteral("getAvailableApiAndWeb"), args,
                         [&](const ov::engine::MethodResponse &) { answered = true; });
        while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        heartbeat.stop();
        longestProbeNs = std::max(longestProbeNs, clock.nsecsElapsed());
        while (plugin.endpointProber()->background().running() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        plugin.endpointProber()->setDefaults(nullptr);
    }
    state.counters["longest_probe_ms"] = double(longestProbeNs) / 1e6;
    state.counters["longest_gap_ms"] = heartbeat.longestGapMs();
}

BENCHMARK(BM_ForegroundProbe15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return ov::bench::runBenchmarks(argc, argv); }
