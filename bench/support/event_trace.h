#pragma once

// An application that reports every UI-thread event taking longer than a threshold on stderr, with
// its receiver, type, the thread's CPU time in it and monotonic start and end (the clock perf uses
// with -k CLOCK_MONOTONIC), so a long gap can be matched to what ran. Only the outermost event is
// timed: a nested one is inside it. Off unless OV_BENCH_TRACE_MS names the threshold.

#include <QApplication>
#include <QEvent>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ov::bench::road {

inline double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}
inline double monotonicMs() { return clockMs(CLOCK_MONOTONIC); }

class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;

    static double thresholdMs() {
        static const double threshold = [] {
            const char *value = std::getenv("OV_BENCH_TRACE_MS");
            return value ? std::atof(value) : 0.0;
        }();
        return threshold;
    }
    // A line on stderr when tracing: where the bench is.
    static void mark(const char *what) {
        if (thresholdMs() > 0) std::fprintf(stderr, "trace %.3f mark %s\n", monotonicMs(), what);
    }

    bool notify(QObject *receiver, QEvent *event) override {
        // Other threads' events are not the UI thread's gaps, and each thread nests its own.
        thread_local int depth_ = 0;
        if (thresholdMs() <= 0 || depth_ > 0 || QThread::currentThread() != thread()) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const QEvent::Type type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const QString object = receiver->objectName();
        const double start = monotonicMs();
        const double cpuStart = clockMs(CLOCK_THREAD_CPUTIME_ID);
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double end = monotonicMs();
        const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        if (end - start >= thresholdMs())
            std::fprintf(stderr, "trace %.3f %.3f %.2f ms (cpu %.2f) %s(%s) event %d\n", start, end, end - start, cpu,
                         name.constData(), qPrintable(object), int(type));
        return handled;
    }
};

}  // namespace ov::bench::road
