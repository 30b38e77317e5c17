// The conversion script's engine, loaded by the host with the first conversion (see
// conversion_script.h): everything here that needs QJSEngine.

#include <QJSEngine>
#include <QJSValue>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "engine/threads.h"
#include "host/conversion_script.h"

namespace ov::host {

struct ScriptEngine {
    ScriptEngine();
    QJSEngine js;
    QJSValue wrapper;
};

namespace {

const QString kCompatibilityScript =
    QStringLiteral("function structuredClone(obj) { return JSON.parse(JSON.stringify(obj)); }");
const QString kEntryFunction = QStringLiteral("toSingBox");

// Our own fixed text, evaluated before the library's script so it keeps the built-ins as they
// were. The entry function gets its arguments as values. A thrown value of any kind comes back
// as {thrown: true, text}, because a bare call would hand a thrown string back as if returned.
const QString kWrapperScript = QStringLiteral(R"JS(
(function () {
    var global = (0, eval)('this');
    var parse = JSON.parse;
    var apply = Reflect.apply;
    var toText = String;
    function describe(e) {
        try { return toText(e); } catch (ignored) { return null; }
    }
    function failure(e) {
        return { thrown: true, text: describe(e) };
    }
    return {
        describe: describe,
        call: function (name, nodeList, mode, uuid, template, convertIplc, ptType, handshakeDomain) {
            try {
                var args = [parse(nodeList), mode, uuid, parse(template), convertIplc, ptType, handshakeDomain];
                var value = apply(global[name], global, args);
                return { thrown: false, value: value === undefined ? null : toText(value) };
            } catch (e) { return failure(e); }
        }
    };
})()
)JS");

// The process's resident memory in bytes; 0 when it cannot be read.
qint64 residentBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    unsigned long long total = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &total, &resident) != 2) return 0;
    return qint64(resident) * ::sysconf(_SC_PAGESIZE);
}

// The processor time one thread has spent, readable from any thread of the process.
class ThreadCpuClock {
public:
    // The calling thread's.
    ThreadCpuClock() : valid_(::pthread_getcpuclockid(::pthread_self(), &id_) == 0) {}
    std::chrono::nanoseconds spent() const {
        timespec now{};
        if (!valid_ || ::clock_gettime(id_, &now) != 0) return {};
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

private:
    clockid_t id_{};
    bool valid_;
};

// Interrupts the engine from its own thread once the run's thread has spent the processor time
// it may, the process has grown past the memory limit since the run began, or the owner asks it
// to stop; ends early when the run ends first. Made on the run's thread. It keeps no time of the
// App's clock, which belongs to the UI thread: it counts processor time, on a thread of its own.
class ScriptWatchdog {
public:
    enum class Reason { None, Time, Memory, Stopped };
    static constexpr std::chrono::milliseconds kPollInterval{10};

    ScriptWatchdog(QJSEngine *engine, std::chrono::milliseconds time, qint64 memoryBytes, const std::atomic<bool> *stop)
        : baseline_(residentBytes()), spentBefore_(runThread_.spent()),
          thread_([this, engine, time, memoryBytes, stop] { watch(engine, time, memoryBytes, stop); }) {}
    ~ScriptWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Reason reason() const { return reason_; }

private:
    void watch(QJSEngine *engine, std::chrono::milliseconds time, qint64 memoryBytes, const std::atomic<bool> *stop) {
        engine::nameCurrentThread("ov-convert-stop");
        std::unique_lock lock(mutex_);
        for (;;) {
            if (wake_.wait_for(lock, kPollInterval, [this] { return done_; })) return;
            Reason why = Reason::None;
            if (stop && stop->load()) why = Reason::Stopped;
            else if (runThread_.spent() - spentBefore_ >= time) why = Reason::Time;
            else if (baseline_ > 0 && residentBytes() - baseline_ > memoryBytes) why = Reason::Memory;
            if (why == Reason::None) continue;
            reason_ = why;
            engine->setInterrupted(true);  // thread-safe by design
            return;
        }
    }

    const qint64 baseline_;
    const ThreadCpuClock runThread_;
    const std::chrono::nanoseconds spentBefore_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<Reason> reason_ = Reason::None;
    std::thread thread_;  // last: starts once the members it uses exist
};

QString stoppedMessage(ScriptWatchdog::Reason reason, std::chrono::milliseconds time, qint64 memoryBytes) {
    switch (reason) {
    case ScriptWatchdog::Reason::Memory:
        return QStringLiteral("Error: script stopped past %1 MB of memory").arg(memoryBytes / (1024 * 1024));
    case ScriptWatchdog::Reason::Stopped:
        return conversionStoppedMessage();
    default:
        return QStringLiteral("Error: script stopped after %1 ms of processor time").arg(time.count());
    }
}

QString textOf(const QJSValue &v) {
    if (!v.isString()) return {};
    QString text = v.toString();
    return text.isNull() ? QStringLiteral("") : text;  // an empty text is still a text
}

}  // namespace

ScriptEngine::ScriptEngine() : wrapper(js.evaluate(kWrapperScript)) {}

namespace {

ConversionOutcome run(ScriptEngine &prepared, const ConversionRequest &request, const ConversionLimits &limits,
                      const std::atomic<bool> *stop) {
    ConversionOutcome outcome;
    QJSEngine &engine = prepared.js;
    const std::chrono::milliseconds time = limits.timeFor(request);
    ScriptWatchdog watchdog(&engine, time, limits.memoryBytes, stop);

    // Every step runs even after an earlier one threw; the last exception is the one reported.
    const auto record = [&outcome](const QJSValue &step) {
        if (step.property(QStringLiteral("thrown")).toBool()) {
            outcome.failed = true;
            outcome.errorMessage = textOf(step.property(QStringLiteral("text")));
        }
    };
    const auto interrupted = [&] {
        if (watchdog.reason() == ScriptWatchdog::Reason::None && !engine.isInterrupted()) return false;
        outcome.failed = true;
        outcome.errorMessage = stoppedMessage(watchdog.reason(), time, limits.memoryBytes);
        return true;
    };

    const QJSValue &wrapper = prepared.wrapper;
    if (interrupted()) return outcome;
    if (wrapper.isError() || !wrapper.isObject()) {
        outcome.failed = true;
        outcome.errorMessage = wrapper.toString();
        return outcome;
    }
    QJSValue describe = wrapper.property(QStringLiteral("describe"));
    QJSValue callEntry = wrapper.property(QStringLiteral("call"));

    // Each text runs as a script of its own, not through eval: a strict script's functions
    // would otherwise stay local to the eval and never become globals. The trailing empty
    // statement makes the script's value undefined unless it threw, so an Error object that is
    // merely its last value is no failure; one that did not parse still is.
    const auto runScript = [&](const QString &source) {
        QStringList trace;  // filled only when the script threw, whatever it threw
        const QJSValue value = engine.evaluate(source + QStringLiteral("\n;void 0"), QString(), 1, &trace);
        if (!value.isError() && trace.isEmpty()) return;
        outcome.failed = true;
        outcome.errorMessage = textOf(describe.call({value}));
    };
    runScript(kCompatibilityScript);
    if (interrupted()) return outcome;
    runScript(request.injectJS);
    if (interrupted()) return outcome;

    const QJSValue called = callEntry.call({kEntryFunction, request.nodeList, request.mode, request.uuid,
                                            request.sampleJsoan, request.convertIplc, request.ptType,
                                            request.handshakeDomain});
    if (interrupted()) return outcome;
    record(called);
    if (!called.property(QStringLiteral("thrown")).toBool()) outcome.result = textOf(called.property(QStringLiteral("value")));
    return outcome;
}

ScriptEngine *makeEngine() { return new ScriptEngine; }
void dropEngine(ScriptEngine *engine) { delete engine; }

const ConversionScriptModule kModule{makeEngine, dropEngine, run};

}  // namespace

}  // namespace ov::host

extern "C" Q_DECL_EXPORT const ov::host::ConversionScriptModule *ov_conversion_script_module() { return &ov::host::kModule; }
