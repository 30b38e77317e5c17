#include "config_conversion_runner.h"

#include <QJSEngine>
#include <QJSValue>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/arg_check.h"

namespace ov::host {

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

// Interrupts the engine from its own thread once the limit has passed; stops early when the
// run ends first.
class ScriptWatchdog {
public:
    ScriptWatchdog(QJSEngine *engine, int limitMs)
        : thread_([this, engine, limitMs] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done_; })) {
                  fired_ = true;
                  engine->setInterrupted(true);  // thread-safe by design
              }
          }) {}
    ~ScriptWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    bool fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_ = false;
    std::thread thread_;  // last: starts once the members it uses exist
};

QString textOf(const QJSValue &v) {
    if (!v.isString()) return {};
    QString text = v.toString();
    return text.isNull() ? QStringLiteral("") : text;  // an empty text is still a text
}

}  // namespace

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

ConversionOutcome ConfigConversionRunner::run(const ConversionRequest &request) const {
    ConversionOutcome outcome;
    QJSEngine engine;
    ScriptWatchdog watchdog(&engine, timeLimitMs_);

    // Every step runs even after an earlier one threw; the last exception is the one reported.
    const auto record = [&outcome](const QJSValue &step) {
        if (step.property(QStringLiteral("thrown")).toBool()) {
            outcome.failed = true;
            outcome.errorMessage = textOf(step.property(QStringLiteral("text")));
        }
    };
    const auto interrupted = [&] {
        if (!watchdog.fired() && !engine.isInterrupted()) return false;
        outcome.failed = true;
        outcome.errorMessage = QStringLiteral("Error: script stopped after %1 ms").arg(timeLimitMs_);
        return true;
    };

    const QJSValue wrapper = engine.evaluate(kWrapperScript);
    if (interrupted()) return outcome;
    if (wrapper.isError() || !wrapper.isObject()) {
        outcome.failed = true;
        outcome.errorMessage = wrapper.toString();
        return outcome;
    }
    QJSValue describe = wrapper.property(QStringLiteral("describe"));
    QJSValue callEntry = wrapper.property(QStringLiteral("call"));

    // Each text runs as a script of its own, not through eval: a strict script's functions
    // would otherwise stay local to the eval and never become globals.
    const auto runScript = [&](const QString &source) {
        QStringList trace;  // filled only when the script threw, whatever it threw
        const QJSValue value = engine.evaluate(source, QString(), 1, &trace);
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

void ConfigConversionRunner::convertConfigWithScript(const QVariant &arguments,
                                                     const engine::MethodResult &result) const {
    const auto request = ConversionRequest::fromArguments(arguments);
    if (!request) return;  // the library always sends all eight; anything else gets no reply

    const ConversionOutcome outcome = run(*request);
    if (outcome.failed) {
        qWarning("orvaneTunnel convertSingboxConfig JS error: %s",
                 qUtf8Printable(outcome.errorMessage.isNull() ? QStringLiteral("null") : outcome.errorMessage));
        result.error(kErrorCode, outcome.errorMessage, QVariant());
        return;
    }
    result.success(outcome.result.isNull() ? QVariant() : QVariant(outcome.result));
}

}  // namespace ov::host
