// The engine controller's two heavier paths:
// - node and mode selection: from the call of ovSwitchModeAndNode to the last PUT the core
//   stand-in's controller receives (the location answered at once), the controller on a thread
//   of its own as the core is a process of its own;
// - the rule-set refresh of seven 5 MB files from a fresh folder, with the longest gap of a 1 ms
//   heartbeat on the main thread (the downloads stream to disk while the UI thread stays free).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <ctime>
#include <chrono>

#include "bench/support/main_thread_watch.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/engine_watch.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/ovsingbox/rule_set_files.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/vpn_serve/vpn_manager.h"
#include "standins/core/controller_server.h"
#include "standins/service/service_standin.h"
#include "tests/support/core_config_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time the calling thread has used, in nanoseconds: a reading of 2 s and 5 ns gives
// 2000000005. The clock is per thread, so only the difference of two readings taken on the same
// thread means anything.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Times every main-thread event by the wall clock and by the thread's own CPU time: on a loaded
// machine the first also counts the time the thread waited for a core.
class CpuTimedApplication : public ov::bench::TimedApplication {
public:
    using TimedApplication::TimedApplication;
    // The CPU reading encloses the base class's notify, so the base's own timing still runs for
    // the same event. An event delivered from inside another is counted in the outer one as well.
    bool notify(QObject *receiver, QEvent *event) override {
        const qint64 before = threadCpuNs();
        const bool handled = TimedApplication::notify(receiver, event);
        // Qt calls notify on whichever thread delivers the event, and the maximum is a plain
        // integer, so only events on the application object's own thread may update it.
        if (QThread::currentThread() == thread()) longestEventCpuNs = std::max(longestEventCpuNs, threadCpuNs() - before);
        return handled;
    }
    static inline qint64 longestEventCpuNs = 0;
};

// Listening on port 0 lets the system pick an unused port. The probe closes on return, which
// leaves the number free for another listener to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Replaces the location lookups with immediate answers, so that no lookup time enters the measured
// switch.
struct InstantLocation : ov::EngineWatch {
    QCoro::Task<std::optional<QString>> getDnsQueryData() override { co_return QStringLiteral("jp"); }
    QCoro::Task<void> switchDetourIfNeed() override { co_return; }
    QCoro::Task<void> getUserRealIp() override { co_return; }
    QCoro::Task<void> verifyNetworkLocationByDns() override { co_return; }
    void ovStartTask() override {}
    void ovStopTask() override {}
};

// Runs `make` on a thread of its own with an event loop, until destroyed.
class OwnThread {
public:
    // Returns only after `make` has run on the new thread, so whatever it wrote through captured
    // references, such as a port, can be read straight after construction.
    explicit OwnThread(std::function<void(QObject *keep)> make) {
        QSemaphore ready;
        thread_.reset(QThread::create([&ready, make] {
            // Created on the new thread, so objects parented to it live there and are destroyed
            // there once the loop ends.
            QObject keep;
            make(&keep);
            ready.release();
            QEventLoop loop;
            loop.exec();
        }));
        thread_->start();
        ready.acquire();
    }
    // quit() ends the event loop running on the thread. The wait keeps locals that `make` captured
    // by reference alive until nothing on that thread can touch them, provided they were declared
    // before the OwnThread.
    ~OwnThread() {
        thread_->quit();
        thread_->wait();
    }

private:
    std::unique_ptr<QThread> thread_;
};

// Turns the end of a task into a flag that a caller can poll while it runs the event loop. The
// task's result is dropped, and `done` must outlive the coroutine.
QCoro::Task<void> awaitDone(QCoro::Task<bool> task, bool *done) {
    co_await std::move(task);
    *done = true;
}

void BM_SwitchModeAndNode(benchmark::State &state) {
    QCoro::waitFor(ov::SpUtil::getInstance());
    QCoro::waitFor(ov::prefs::connected.set(true));
    QTcpServer node;
    node.listen(QHostAddress::LocalHost);
    const QString secret = QStringLiteral("bench");
    // Written on the core's thread and read on the main thread, hence atomic. Declared before
    // `core`, so they are destroyed only after its thread has been joined.
    std::atomic<quint16> port{0};
    std::atomic<int> puts{0};
    std::atomic<Clock::rep> lastPut{0};
    OwnThread core([&](QObject *keep) {
        QString error;
        auto config = ov::standins::CoreConfig::parse(
            ov::test::toJson(ov::test::coreConfig(freePort(), node.serverPort(), secret)), &error);
        auto *server = new ov::standins::ControllerServer(*config, keep);
        server->listen(&error);
        QObject::connect(server, &ov::standins::ControllerServer::requestArrived, [&](const QByteArray &method, const QString &, const QByteArray &) {
            if (method != "PUT") return;
            // The time is stored before the count goes up, so a main thread that sees the last
            // expected count also finds the time of that PUT.
            lastPut = Clock::now().time_since_epoch().count();
            ++puts;
        });
        port = server->port();
    });

    auto *manager = ov::ControllerRegistry::shared().findOrPut<ov::VPNManager>([] { return std::make_unique<ov::VPNManager>(); });
    ov::NodeModel jp;
    jp.country = QStringLiteral("JP");
    jp.ip = QStringLiteral("127.0.0.1_anytls_%1_jp").arg(node.serverPort());
    manager->setCurNode(jp);
    ov::OVSingBox box;
    box.setWatch(std::make_shared<InstantLocation>());
    box.setDioUrl(QStringLiteral("http://127.0.0.1:%1").arg(port.load()), secret);

    // Has to match the number of PUTs one switch sends, because the loop below waits for that many
    // more: with 8 counted before, it goes on at 12.
    const int putsPerSwitch = 4;  // proxy, proxy-select twice, cn3
    for (auto _ : state) {
        const int before = puts;
        const auto start = Clock::now();
        bool done = false;
        // `done` belongs to this iteration and the coroutine writes to it through a pointer, so
        // the iteration also waits for the task to finish after the last PUT has been timed.
        auto switching = awaitDone(box.ovSwitchModeAndNode(), &done);
        while (puts < before + putsPerSwitch) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(std::chrono::duration<double>(Clock::time_point(Clock::duration(lastPut.load())) - start).count());
        while (!done) QCoreApplication::processEvents();
    }
    QCoro::waitFor(ov::prefs::connected.set(false));
}
// Manual time makes the figure reported the one given to SetIterationTime, leaving out the wait
// for the task's end.
BENCHMARK(BM_SwitchModeAndNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RuleSetRefreshSevenFiveMegabyteFiles(benchmark::State &state) {
    constexpr int kFiles = 7;
    constexpr int kSize = 5 * 1024 * 1024;
    // The explicit length 4 keeps the string's terminator out. The filler then adds 5242876 bytes,
    // for exactly 5242880 per file.
    QByteArray body("SRS\x03", 4);
    body.append(QByteArray(kSize - body.size(), 'r'));
    std::atomic<quint16> port{0};
    OwnThread service([&](QObject *keep) {
        auto *s = new ov::standins::ServiceStandin({}, keep);
        QJsonArray entries;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("big-%1.srs").arg(i);
            entries.append(QJsonObject{{"url", "rule-set/" + name}});
            // Each handler captures `body` by value, but QByteArray shares its data until written,
            // so the seven routes and their replies need no copies of the 5 MB.
            s->addRoute("GET", "/rule-set/" + name, ov::standins::ServiceStandin::Access::Tourist,
                        [body](const ov::standins::ServiceRequest &, const QString &) {
                            ov::standins::ServiceReply reply;
                            reply.contentType = "application/octet-stream";
                            reply.body = body;
                            return reply;
                        });
        }
        const QJsonObject list{{"route", QJsonObject{{"rule_set", entries}}}};
        s->addRoute("GET", "/rule-set", ov::standins::ServiceStandin::Access::Tourist,
                    [list](const ov::standins::ServiceRequest &, const QString &) { return ov::standins::ServiceReply::json(list); });
        port = s->start();
    });
    ov::OVReqUtils::setWebList({QStringLiteral("http://127.0.0.1:%1/").arg(port.load())});

    // Each call downloads into a new folder, so no file from an earlier pass can be reused. It
    // raises the caller's longest gap if this pass had a longer one, and returns whether all seven
    // files were downloaded.
    auto refresh = [&](double *longestGapMs) {
        QTemporaryDir working;
        QDir(working.path()).mkpath(QStringLiteral("ruleset"));
        ov::RuleSetFiles files;
        // Captures the folder by reference, which holds because `working` is declared before
        // `files` and so outlives it.
        files.setWorkingDir([&working]() -> std::optional<QString> { return working.path(); });
        ov::bench::Heartbeat heartbeat;
        heartbeat.start();
        QCoro::waitFor(files.fetchRemoteRuleSet());
        heartbeat.stop();
        *longestGapMs = std::max(*longestGapMs, heartbeat.longestGapMs());
        return files.downloadsDone() == kFiles;
    };
    // The process's first download sets up the network stack once; it is not what a refresh costs.
    double firstGapMs = 0;
    refresh(&firstGapMs);
    double longestGapMs = 0;
    // Reset after the first refresh, so that its setup events do not show up in the maxima of the
    // measured passes.
    ov::bench::TimedApplication::longestEventNs = 0;
    CpuTimedApplication::longestEventCpuNs = 0;
    for (auto _ : state)
        if (!refresh(&longestGapMs)) state.SkipWithError("not every file came");
    state.counters["first_refresh_gap_ms"] = firstGapMs;
    state.counters["longest_main_thread_gap_ms"] = longestGapMs;
    state.counters["longest_main_thread_event_ms"] = double(ov::bench::TimedApplication::longestEventNs) / 1e6;
    state.counters["longest_main_thread_event_cpu_ms"] = double(CpuTimedApplication::longestEventCpuNs) / 1e6;
    // One pass moves 7 × 5242880 bytes, about 36.7 decimal MB, so ten iterations give a total of
    // about 367 MB for the rate.
    state.counters["MB_per_s"] = benchmark::Counter(double(kFiles) * kSize / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RuleSetRefreshSevenFiveMegabyteFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// The application must be a CpuTimedApplication, since its notify override is what fills the CPU
// maximum reported above.
int main(int argc, char **argv) { return ov::bench::runBenchmarks<CpuTimedApplication>(argc, argv); }
