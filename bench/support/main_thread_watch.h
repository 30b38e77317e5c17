#pragma once

// What the request benchmarks share: an application that times every main-thread event, a 1 ms
// heartbeat that finds the longest main-thread gap, and the service stand-in on the main thread
// or on a thread of its own.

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
#include <functional>
#include <memory>

#include "standins/service/service_standin.h"

namespace ov::bench {

// Times every event the main thread handles.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        if (QThread::currentThread() == thread()) {
            longestEventNs = std::max(longestEventNs, t.nsecsElapsed());
            busyNs += t.nsecsElapsed();
        }
        return handled;
    }
    static inline qint64 longestEventNs = 0;
    static inline qint64 busyNs = 0;  // all events together
};

// Ticks every millisecond on the main thread and keeps the longest time between two ticks.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestGapNs_ = std::max(longestGapNs_, sinceTick_.nsecsElapsed());
            sinceTick_.restart();
        });
    }
    void start() {
        sinceTick_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestGapMs() const { return double(longestGapNs_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longestGapNs_ = 0;
};

// The demo fixture with 200 nodes: the node list reply is about 100 KB.
inline standins::ServiceStandinSettings largeNodeListSettings() {
    standins::ServiceStandinSettings s;
    s.fixture = standins::ServiceStandin::demoFixture();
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

// The service stand-in, either on the main thread or on a thread of its own.
class ThreadedServiceStandin {
public:
    using Settings = std::function<standins::ServiceStandinSettings()>;

    ThreadedServiceStandin(bool ownThread, Settings settings) {
        if (!ownThread) {
            service_ = std::make_unique<standins::ServiceStandin>(settings());
            port_ = service_->start();
            return;
        }
        QSemaphore ready;
        thread_.reset(QThread::create([this, &ready, settings] {
            standins::ServiceStandin service(settings());
            port_ = service.start();
            ready.release();
            QEventLoop loop;  // ended by the thread's quit()
            loop.exec();
        }));
        thread_->start();
        ready.acquire();
    }
    ~ThreadedServiceStandin() {
        if (thread_) {
            thread_->quit();
            thread_->wait();
        }
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    std::unique_ptr<standins::ServiceStandin> service_;
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
};

// main() of a benchmark that needs a Qt application on the offscreen platform.
template <typename Application = QApplication>
int runBenchmarks(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

}  // namespace ov::bench
