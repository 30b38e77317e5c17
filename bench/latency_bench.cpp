// The latency test of a whole node list: ovTestAllProxies over 200 tags against the core
// stand-in's controller (on a thread of its own, as the core is a process of its own) answering
// every delay test after 1 s. Reports the wall time per run (the floor is 10 batches x 1 s), the
// results that came back as 5000 although the core answered, the most delay tests the core had
// open at once, and the longest gap of a 1 ms heartbeat on the main thread.

#include <benchmark/benchmark.h>

#include <QSemaphore>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <chrono>

#include "bench/support/main_thread_watch.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "standins/core/controller_server.h"
#include "tests/support/core_config_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Scripted = ov::standins::ControllerServer::ScriptedDelay;

constexpr int kTags = 200;
constexpr int kAnswerDelay = 42;

QString tagOf(int i) { return QStringLiteral("node-%1").arg(i); }

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The core's controller with 200 more nodes, on a thread of its own until destroyed.
class CoreThread {
public:
    explicit CoreThread(const QString &secret) {
        QSemaphore ready;
        thread_.reset(QThread::create([this, &ready, secret] {
            QJsonObject config = ov::test::coreConfig(freePort(), 9, secret);
            QJsonArray outbounds = config.value("outbounds").toArray();
            for (int i = 0; i < kTags; ++i)
                outbounds.append(QJsonObject{{"type", "vless"}, {"tag", tagOf(i)}, {"server", "127.0.0.1"}, {"server_port", 9}});
            config.insert("outbounds", outbounds);
            QString error;
            auto parsed = ov::standins::CoreConfig::parse(ov::test::toJson(config), &error);
            ov::standins::ControllerServer server(*parsed);
            server.setScriptedDelayForAll(Scripted::delay(kAnswerDelay, std::chrono::seconds(1)));
            server.listen(&error);
            server_ = &server;
            port_ = server.port();
            ready.release();
            QEventLoop loop;
            loop.exec();
            server_ = nullptr;
        }));
        thread_->start();
        ready.acquire();
    }
    ~CoreThread() {
        thread_->quit();
        thread_->wait();
    }
    quint16 port() const { return port_; }
    // Read on the core's thread.
    int maxOpenDelayTests() const {
        int most = 0;
        QMetaObject::invokeMethod(server_, [this, &most] { most = server_->maxOpenDelayTests(); }, Qt::BlockingQueuedConnection);
        return most;
    }
    void resetMaxima() {
        QMetaObject::invokeMethod(server_, [this] { server_->resetMaxima(); }, Qt::BlockingQueuedConnection);
    }

private:
    std::unique_ptr<QThread> thread_;
    ov::standins::ControllerServer *server_ = nullptr;
    quint16 port_ = 0;
};

QCoro::Task<void> runAll(ov::OVSingBox *box, QStringList tags, ov::DelayTestRun *out, bool *done) {
    *out = co_await box->ovTestAllProxies(std::move(tags));
    *done = true;
}

void BM_TestAllProxiesTwoHundredTagsOneSecondEach(benchmark::State &state) {
    const QString secret = QStringLiteral("bench");
    CoreThread core(secret);
    ov::OVSingBox box;
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(core.port()), secret);
    int refreshes = 0;
    box.latency().setViewRefresh([&refreshes] { ++refreshes; });
    QStringList tags;
    for (int i = 0; i < kTags; ++i) tags << tagOf(i);

    int spurious = 0;
    int mostOpen = 0;
    double longestGapMs = 0;
    for (auto _ : state) {
        core.resetMaxima();
        ov::bench::Heartbeat heartbeat;
        heartbeat.start();
        ov::DelayTestRun run;
        bool done = false;
        const auto start = Clock::now();
        runAll(&box, tags, &run, &done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        heartbeat.stop();
        longestGapMs = std::max(longestGapMs, heartbeat.longestGapMs());
        for (const ov::OutboundDelayItem &item : run.items)
            if (item.delay != kAnswerDelay) ++spurious;
        if (run.items.size() != kTags) spurious += kTags - int(run.items.size());
        mostOpen = std::max(mostOpen, core.maxOpenDelayTests());
    }
    state.counters["spurious_5000"] = spurious;
    state.counters["most_open_delay_tests"] = mostOpen;
    state.counters["refreshes_per_run"] = double(refreshes) / double(state.iterations());
    state.counters["longest_main_thread_gap_ms"] = longestGapMs;
    state.counters["longest_main_thread_event_ms"] = double(ov::bench::TimedApplication::longestEventNs) / 1e6;
}
BENCHMARK(BM_TestAllProxiesTwoHundredTagsOneSecondEach)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return ov::bench::runBenchmarks<ov::bench::TimedApplication>(argc, argv); }
