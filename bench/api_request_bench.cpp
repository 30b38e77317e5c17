// 50 concurrent "apiRequest" calls from the App side through the channel and the host's
// executor to the in-process service stand-in. Besides the time per batch it reports how long
// the main thread was busy with one event at most, and the longest gap between ticks of a 1 ms
// heartbeat on the main thread.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/api_request_executor.h"
#include "host/ov_apple_plugin.h"
#include "standins/service/service_standin.h"

namespace {

qint64 g_longestEventNs = 0;

// Times every event the main thread handles.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        if (QThread::currentThread() == thread()) g_longestEventNs = std::max(g_longestEventNs, t.nsecsElapsed());
        return handled;
    }
};

// The stand-in, either on the main thread or on a thread of its own.
class Service {
public:
    explicit Service(bool ownThread) {
        if (!ownThread) {
            service_ = std::make_unique<ov::standins::ServiceStandin>(settings());
            port_ = service_->start();
            return;
        }
        QSemaphore ready;
        thread_.reset(QThread::create([this, &ready] {
            ov::standins::ServiceStandin service(settings());
            port_ = service.start();
            ready.release();
            QEventLoop loop;  // ended by the thread's quit()
            loop.exec();
        }));
        thread_->start();
        ready.acquire();
    }
    ~Service() {
        if (thread_) {
            thread_->quit();
            thread_->wait();
        }
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    // A node list of 200 nodes makes the reply about 100 KB.
    static ov::standins::ServiceStandinSettings settings() {
        ov::standins::ServiceStandinSettings s;
        s.fixture = ov::standins::ServiceStandin::demoFixture();
        QJsonArray nodes;
        const QJsonArray demo = s.fixture.value("nodes").toArray();
        for (int i = 0; i < 200; ++i) {
            QJsonObject n = demo[i % demo.size()].toObject();
            n.insert("city", QStringLiteral("City %1").arg(i));
            nodes.append(n);
        }
        s.fixture.insert("nodes", nodes);
        return s;
    }
    std::unique_ptr<ov::standins::ServiceStandin> service_;
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
};

void runBatches(benchmark::State &state, const QString &path, bool serviceThread) {
    constexpr int kConcurrent = 50;
    Service service(serviceThread);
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
    auto batch = [&] {
        int answered = 0;
        for (int i = 0; i < kConcurrent; ++i) {
            app.invokeMethod(QStringLiteral("apiRequest"), args, [&](const ov::engine::MethodResponse &r) {
                ++answered;
                if (!r.isSuccess() || r.value.toMap().value("code") != QVariant(qlonglong(200))) ++failures;
            });
        }
        while (answered < kConcurrent) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    batch();  // opens the connections

    qint64 longestGapNs = 0;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    g_longestEventNs = 0;
    sinceTick.start();
    heartbeat.start();
    for (auto _ : state) batch();
    heartbeat.stop();
    state.SetItemsProcessed(state.iterations() * kConcurrent);
    state.counters["longest_event_ms"] = double(g_longestEventNs) / 1e6;
    state.counters["longest_gap_ms"] = double(longestGapNs) / 1e6;
    state.counters["failures"] = failures;
}

void BM_Version_ServiceThread(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", true); }
void BM_NodeList_ServiceThread(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", true); }
void BM_Version_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/tourist/ovneedUpdatene", false); }
void BM_NodeList_ServiceOnMain(benchmark::State &s) { runBatches(s, "/app/customer/ovgetNodesgs", false); }

BENCHMARK(BM_Version_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Version_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeList_ServiceOnMain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
