// 50 concurrent OVReqUtils::get calls through the OrVane channel and the host's executor to the
// in-process service stand-in, with the full header set. Besides the time per batch it reports
// how long the main thread was busy with one event at most, and the longest gap between ticks
// of a 1 ms heartbeat on the main thread.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/messenger.h"
#include "host/ov_apple_plugin.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/utils/or_vane_channel.h"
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

struct Inputs : ov::HeaderInputs {
    QString languageTag() const override { return QStringLiteral("en"); }
    bool isDarkMode() const override { return false; }
    QString adagent() const override { return {}; }
};

// The stand-in, either on the main thread or on a thread of its own; 200 nodes make the node
// list reply about 100 KB.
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

QCoro::Task<void> buildHeaders(ov::OVReqUtils *client, bool *done) {
    co_await client->ovInitDio();
    *done = true;
}

QCoro::Task<void> countReply(QCoro::Task<std::optional<QVariantMap>> request, int *answered, int *failures) {
    try {
        const auto reply = co_await std::move(request);
        if (!reply || reply->value(QStringLiteral("code")) != QVariant(qlonglong(200))) ++*failures;
    } catch (...) {
        ++*failures;
    }
    ++*answered;
}

void runBatches(benchmark::State &state, const QString &path, bool serviceThread) {
    constexpr int kConcurrent = 50;
    Service service(serviceThread);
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
        std::vector<QCoro::Task<void>> running;
        running.reserve(kConcurrent);
        for (int i = 0; i < kConcurrent; ++i) running.push_back(countReply(client.get(path), &answered, &failures));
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
    ov::OrVaneChannel::install(nullptr);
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
