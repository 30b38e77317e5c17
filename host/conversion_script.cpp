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
#include <thread>
#include <unistd.h>

#include "engine/threads.h"
#include "host/conversion_script.h"

namespace ov::host {

struct ScriptEngine {
    ScriptEngine();
    QJSEngine js;
    QJSValue wrapper;
    QJSValue restore;  // puts the built-ins back as they were before the first run; true when it could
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

// Our own fixed text, evaluated when the engine is made, before any script ran: it records every
// object reachable from the global object (prototype, extensibility, own properties) and returns
// the function that puts them all back after a run, so the next run meets a fresh engine's
// built-ins and globals. It works only with what it captured at the start and descriptors
// without a prototype, so nothing a script replaced or added to Object.prototype steers it.
// The script's own top-level var and function declarations cannot be deleted: they are emptied,
// and the engine is reused only for the same script, which declares them again before it runs.
// False when something cannot be put back (a frozen built-in, a fixed global): the engine then
// goes.
const QString kRestoreScript = QStringLiteral(R"JS(
(function () {
    var global = (0, eval)('this');
    var ownKeys = Reflect.ownKeys, getDesc = Object.getOwnPropertyDescriptor, defineProp = Object.defineProperty;
    var deleteProp = Reflect.deleteProperty, getProto = Object.getPrototypeOf, setProto = Object.setPrototypeOf;
    var isExtensible = Object.isExtensible, is = Object.is, apply = Reflect.apply;
    var exec = RegExp.prototype.exec, emptyPattern = /(?:)/;
    var records = [], seen = new Set(), seenHas = Set.prototype.has, seenAdd = Set.prototype.add;
    function descriptor(o, key) {
        var d = getDesc(o, key);
        if (d) setProto(d, null);
        return d;
    }
    function record(o) {
        if ((typeof o !== 'object' && typeof o !== 'function') || o === null || apply(seenHas, seen, [o])) return;
        apply(seenAdd, seen, [o]);
        var keys = ownKeys(o), table = Object.create(null);
        var entry = { object: o, proto: getProto(o), extensible: isExtensible(o), table: table, keys: keys };
        records[records.length] = entry;
        for (var i = 0; i < keys.length; ++i) table[keys[i]] = descriptor(o, keys[i]);
        record(entry.proto);
        for (var j = 0; j < keys.length; ++j) {
            var d = table[keys[j]];
            record(d.value);
            record(d.get);
            record(d.set);
        }
    }
    function same(a, b) {
        return is(a.value, b.value) && a.get === b.get && a.set === b.set && a.writable === b.writable
            && a.enumerable === b.enumerable && a.configurable === b.configurable;
    }
    function putBack(entry) {
        var o = entry.object, table = entry.table;
        if (entry.extensible && !isExtensible(o)) return false;
        if (getProto(o) !== entry.proto && !setProto(o, entry.proto)) return false;
        var keys = ownKeys(o);
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i];
            if (key in table) continue;
            var d = descriptor(o, key);
            if (d.configurable) {
                if (!deleteProp(o, key)) return false;
            } else if (o === global && d.writable && 'value' in d) {
                o[key] = undefined;  // a declaration of the script's
            } else {
                return false;
            }
        }
        for (var j = 0; j < entry.keys.length; ++j) {
            var k = entry.keys[j], was = table[k], now = descriptor(o, k);
            if (now && same(now, was)) continue;
            if (now && !now.configurable) return false;
            defineProp(o, k, was);
        }
        return true;
    }
    record(global);
    return function () {
        try {
            for (var i = 0; i < records.length; ++i)
                if (!putBack(records[i])) return false;
            apply(exec, emptyPattern, ['']);  // the last match RegExp keeps
            return true;
        } catch (e) {
            return false;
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
        engine::nameCurrentThread("ov-convert-stop");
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
        return conversionStoppedMessage();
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

ScriptEngine::ScriptEngine() : wrapper(js.evaluate(kWrapperScript)), restore(js.evaluate(kRestoreScript)) {}

namespace {

ConversionOutcome run(ScriptEngine &prepared, const ConversionRequest &request, const ConversionLimits &limits,
                      const std::atomic<bool> *stop) {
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

bool restore(ScriptEngine &prepared) {
    if (prepared.js.isInterrupted() || !prepared.restore.isCallable()) return false;
    const QJSValue restored = prepared.restore.call();
    return restored.isBool() && restored.toBool();
}

void collectGarbage(ScriptEngine &prepared) { prepared.js.collectGarbage(); }

ScriptEngine *makeEngine() { return new ScriptEngine; }
void dropEngine(ScriptEngine *engine) { delete engine; }

const ConversionScriptModule kModule{makeEngine, dropEngine, run, restore, collectGarbage};

}  // namespace

}  // namespace ov::host

extern "C" Q_DECL_EXPORT const ov::host::ConversionScriptModule *ov_conversion_script_module() { return &ov::host::kModule; }
