#include "config_conversion_runner.h"

#include <QJSEngine>
#include <QJSValue>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "engine/arg_check.h"

namespace ov::host {

namespace {

const QString kCompatibilityScript =
    QStringLiteral("function structuredClone(obj) { return JSON.parse(JSON.stringify(obj)); }");
const QString kEntryFunction = QStringLiteral("toSingBox");
// The script engine measures its recursion limit against the thread's stack.
constexpr uint kWorkerStackBytes = 8 * 1024 * 1024;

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

// Interrupts the engine from its own thread once the time limit has passed, the process has
// grown past the memory limit since the run began, or the owner asks it to stop; ends early when
// the run ends first.
class ScriptWatchdog {
public:
    enum class Reason { None, Time, Memory, Stopped };
    static constexpr std::chrono::milliseconds kPollInterval{10};

    ScriptWatchdog(QJSEngine *engine, const ConversionLimits &limits, const std::atomic<bool> *stop)
        : baseline_(residentBytes()), thread_([this, engine, limits, stop] { watch(engine, limits, stop); }) {}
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
    void watch(QJSEngine *engine, const ConversionLimits &limits, const std::atomic<bool> *stop) {
        const auto deadline = std::chrono::steady_clock::now() + limits.time;
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto next = std::min(deadline, std::chrono::steady_clock::now() + kPollInterval);
            if (wake_.wait_until(lock, next, [this] { return done_; })) return;
            Reason why = Reason::None;
            if (stop && stop->load()) why = Reason::Stopped;
            else if (std::chrono::steady_clock::now() >= deadline) why = Reason::Time;
            else if (baseline_ > 0 && residentBytes() - baseline_ > limits.memoryBytes) why = Reason::Memory;
            if (why == Reason::None) continue;
            reason_ = why;
            engine->setInterrupted(true);  // thread-safe by design
            return;
        }
    }

    const qint64 baseline_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<Reason> reason_ = Reason::None;
    std::thread thread_;  // last: starts once the members it uses exist
};

QString stoppedMessage(ScriptWatchdog::Reason reason, const ConversionLimits &limits) {
    switch (reason) {
    case ScriptWatchdog::Reason::Memory:
        return QStringLiteral("Error: script stopped past %1 MB of memory").arg(limits.memoryBytes / (1024 * 1024));
    case ScriptWatchdog::Reason::Stopped:
        return QStringLiteral("Error: script stopped");
    default:
        return QStringLiteral("Error: script stopped after %1 ms").arg(limits.time.count());
    }
}

QString textOf(const QJSValue &v) {
    if (!v.isString()) return {};
    QString text = v.toString();
    return text.isNull() ? QStringLiteral("") : text;  // an empty text is still a text
}

}  // namespace

// A fresh script engine with our wrapper evaluated, for one run; made and destroyed on the
// thread that runs it.
struct ScriptEngine {
    ScriptEngine() : wrapper(js.evaluate(kWrapperScript)) {}
    QJSEngine js;
    QJSValue wrapper;
};

struct ConfigConversionRunner::EngineShelf {
    std::unique_ptr<ScriptEngine> next;  // for the next run
    std::unique_ptr<ScriptEngine> used;  // the last run's, let go after its answer
};

std::optional<ConversionRequest> ConversionRequest::fromArguments(const QVariant &arguments) {
    using namespace engine::args;
    if (!isMap(arguments)) return std::nullopt;
    const QVariantMap m = arguments.toMap();
    for (const char *key : {"injectJS", "sampleJsoan", "nodeList", "uuid", "mode", "ptType", "handshakeDomain"})
        if (!hasText(m, QLatin1String(key))) return std::nullopt;
    if (!hasBool(m, QStringLiteral("convertIplc"))) return std::nullopt;

    ConversionRequest r;
    r.injectJS = m.value(QStringLiteral("injectJS")).toString();
    r.sampleJsoan = m.value(QStringLiteral("sampleJsoan")).toString();
    r.nodeList = m.value(QStringLiteral("nodeList")).toString();
    r.uuid = m.value(QStringLiteral("uuid")).toString();
    r.mode = m.value(QStringLiteral("mode")).toString();
    r.convertIplc = m.value(QStringLiteral("convertIplc")).toBool();
    r.ptType = m.value(QStringLiteral("ptType")).toString();
    r.handshakeDomain = m.value(QStringLiteral("handshakeDomain")).toString();
    return r;
}

ConfigConversionRunner::ConfigConversionRunner(QObject *parent)
    : QObject(parent), stopping_(std::make_shared<std::atomic<bool>>(false)), shelf_(std::make_shared<EngineShelf>()) {
    worker_.setMaxThreadCount(1);
    worker_.setStackSize(kWorkerStackBytes);
    // The engines on the shelf belong to the worker's thread: it must stay the same one.
    worker_.setExpiryTimeout(-1);
}

ConfigConversionRunner::~ConfigConversionRunner() {
    stopping_->store(true);
    worker_.waitForDone();
    worker_.start([shelf = shelf_] {
        shelf->next.reset();
        shelf->used.reset();
    });
    worker_.waitForDone();
}

ConversionOutcome ConfigConversionRunner::run(const ConversionRequest &request, const ConversionLimits &limits,
                                              const std::atomic<bool> *stop) {
    ConversionOutcome outcome;
    if (stop && stop->load()) {  // queued behind a run when the owner went
        outcome.failed = true;
        outcome.errorMessage = stoppedMessage(ScriptWatchdog::Reason::Stopped, limits);
        return outcome;
    }
    ScriptEngine fresh;
    return run(fresh, request, limits, stop);
}

ConversionOutcome ConfigConversionRunner::run(ScriptEngine &prepared, const ConversionRequest &request,
                                              const ConversionLimits &limits, const std::atomic<bool> *stop) {
    ConversionOutcome outcome;
    QJSEngine &engine = prepared.js;
    ScriptWatchdog watchdog(&engine, limits, stop);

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
        outcome.errorMessage = stoppedMessage(watchdog.reason(), limits);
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

QFuture<ConversionOutcome> ConfigConversionRunner::start(ConversionRequest request) {
    // The run holds the flag, not the runner: it may still be finishing while the runner goes.
    QFuture<ConversionOutcome> running =
        QtConcurrent::run(&worker_, [request = std::move(request), limits = limits_, stop = stopping_, shelf = shelf_] {
            if (stop->load()) return run(request, limits, stop.get());
            std::unique_ptr<ScriptEngine> engine = std::move(shelf->next);
            if (!engine) engine = std::make_unique<ScriptEngine>();
            ConversionOutcome outcome = run(*engine, request, limits, stop.get());
            shelf->used = std::move(engine);
            return outcome;
        });
    // Queued behind the run, after its answer: tearing down one engine and making the next.
    worker_.start([shelf = shelf_, stop = stopping_] {
        shelf->used.reset();
        if (!shelf->next && !stop->load()) shelf->next = std::make_unique<ScriptEngine>();
    });
    return running;
}

void ConfigConversionRunner::convertConfigWithScript(const QVariant &arguments, const engine::MethodResult &result) {
    auto request = ConversionRequest::fromArguments(arguments);
    if (!request) return;  // the library always sends all eight; anything else gets no reply
    answer(start(std::move(*request)), result);
}

QCoro::Task<> ConfigConversionRunner::answer(QFuture<ConversionOutcome> running, engine::MethodResult result) {
    // Static: nothing of the runner is touched after the wait, so it may be gone by then.
    const ConversionOutcome outcome = co_await running;
    if (outcome.failed) {
        qWarning("orvaneTunnel convertSingboxConfig JS error: %s",
                 qUtf8Printable(outcome.errorMessage.isNull() ? QStringLiteral("null") : outcome.errorMessage));
        result.error(kErrorCode, outcome.errorMessage, QVariant());
        co_return;
    }
    result.success(outcome.result.isNull() ? QVariant() : QVariant(outcome.result));
}

}  // namespace ov::host
