#pragma once

// What app_road_bench and bare_window_bench measure, the same way in both: time since the
// process started, resident memory, CPU time, the longest gap of a 1 ms timer on the UI thread,
// first paints, the worst frame of a scrolled list, and event-loop waits that add no wake-ups of
// their own.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace ov::bench::road {

// The launch moment scripts/exec-timed passed on, in milliseconds since the epoch; negative when
// the process was started otherwise. (Bash writes it with the locale's decimal mark.)
inline double launchedAtMs() {
    static const double at = [] {
        QByteArray text = qgetenv("OV_BENCH_EXEC_AT");
        text.replace(',', '.');
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        return ok && seconds > 0 ? seconds * 1000.0 : -1.0;
    }();
    return at;
}

// Milliseconds since this process started: since the launch moment when scripts/exec-timed gave
// one, else since the kernel's start time (10 ms resolution, so up to 10 ms too long).
inline double sinceProcessStart() {
    if (const double launched = launchedAtMs(); launched > 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - launched;
    }
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// CPU time this process has used, all threads, in milliseconds.
inline double cpuMs() {
    // The scheduler's own count for every thread of the process, in nanoseconds: the 10 ms ticks
    // of /proc/self/stat cannot tell 1 % from 1.2 % over a few seconds.
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0) return -1;
    return cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6;
}

// The longest time between two ticks of a 1 ms timer on the UI thread, since the last take().
class GapWatch {
public:
    GapWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = since_.nsecsElapsed();
            // With OV_BENCH_TRACE_MS set, every gap that long is reported with its place in time.
            static const double traceMs = std::getenv("OV_BENCH_TRACE_MS") ? std::atof(std::getenv("OV_BENCH_TRACE_MS")) : 0;
            // The UI thread's CPU time in the gap tells its own work from waiting for a lock or a CPU.
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            const double cpuMs = cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6;
            if (traceMs > 0 && gap / 1e6 >= traceMs) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const double end = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
                std::fprintf(stderr, "trace gap %.3f %.3f %.2f ms (cpu %.2f)\n", end - gap / 1e6, end, gap / 1e6,
                             cpuMs - lastCpuMs_);
            }
            lastCpuMs_ = cpuMs;
            longestNs_ = std::max(longestNs_, gap);
            since_.restart();
        });
        since_.start();
        timer_.start();
    }
    // The 1 ms timer costs CPU of its own: paused while idle CPU is measured.
    void pause() { timer_.stop(); }
    void resume() {
        since_.restart();
        timer_.start();
    }
    double takeMs() {
        const double longest = double(std::max(longestNs_, since_.nsecsElapsed())) / 1e6;
        longestNs_ = 0;
        return longest;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
    double lastCpuMs_ = 0;
};

// Notes the first paint of any window and of the named widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QString watched) : watched_(std::move(watched)) {}
    double firstPaint = -1;
    double watchedPaint = -1;

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            if (firstPaint < 0) firstPaint = sinceProcessStart();
            if (watchedPaint < 0 && object->objectName() == watched_) watchedPaint = sinceProcessStart();
        }
        return false;
    }

private:
    QString watched_;
};

// Runs the event loop until `done` (checked every 5 ms) or `limit`; false on the limit.
inline bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop for `time`, adding no wake-ups of its own.
inline void settle(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The longest frame of scrolling `area` with `steps` wheel turns, each as the mouse wheel lands: a
// wheel event on the viewport under the pointer, then the event loop paints and flushes what
// changed. The direction turns at either end of the list.
inline double worstScrollFrameMs(QAbstractScrollArea &area, int steps) {
    QWidget *viewport = area.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QScrollBar *bar = area.verticalScrollBar();
    int notch = -120;  // one notch down
    double worst = 0;
    for (int i = 0; i < steps; ++i) {
        if (bar->value() >= bar->maximum()) notch = 120;
        if (bar->value() <= bar->minimum()) notch = -120;
        QElapsedTimer clock;
        clock.start();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::processEvents();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    return worst;
}

// How long the idle CPU share is measured: OV_BENCH_IDLE_S seconds, else 5 s. A share of a few
// per cent of a core needs half a minute to be told from the noise.
inline std::chrono::milliseconds idleTime() {
    const char *seconds = std::getenv("OV_BENCH_IDLE_S");
    const int value = seconds ? std::atoi(seconds) : 0;
    return std::chrono::seconds(value > 0 ? value : 5);
}

// Per cent of one core used while idling for `time`.
inline double idleCpuPercent(std::chrono::milliseconds time) {
    const double before = cpuMs();
    settle(time);
    return (cpuMs() - before) * 100.0 / double(time.count());
}

}  // namespace ov::bench::road
