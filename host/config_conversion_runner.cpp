#include "config_conversion_runner.h"

#include <QLibrary>

#include <memory>

#include "engine/arg_check.h"
#include "engine/heap_trim.h"
#include "engine/threads.h"
#include "host/file_path.h"
#include "host/log.h"

namespace ov::host {

namespace {

// The script engine measures its recursion limit against the thread's stack.
constexpr uint kWorkerStackBytes = 8 * 1024 * 1024;

struct LoadedModule {
    const ConversionScriptModule *module = nullptr;
    QString error;
};

// Loaded once, by the first conversion, on the thread that runs it; never unloaded.
const LoadedModule &loadedModule() {
    static const LoadedModule loaded = [] {
        LoadedModule result;
        QLibrary library(FilePath::libraryBesideApp(QStringLiteral("libov_conversion_script.so")));
        if (!library.load()) {
            result.error = QStringLiteral("Error: no script engine: %1").arg(library.errorString());
            return result;
        }
        using Entry = const ConversionScriptModule *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(kConversionScriptModuleEntry));
        result.module = entry ? entry() : nullptr;
        if (!result.module) result.error = QStringLiteral("Error: no script engine in %1").arg(library.fileName());
        return result;
    }();
    return loaded;
}

// Lets go of an engine through the module that made it.
struct EngineDrop {
    void operator()(ScriptEngine *engine) const {
        if (engine) loadedModule().module->dropEngine(engine);
    }
};
using EngineHandle = std::unique_ptr<ScriptEngine, EngineDrop>;

// A fresh engine, loading the script module first when it is not yet; null when it cannot be.
EngineHandle makeEngine() {
    const LoadedModule &loaded = loadedModule();
    return EngineHandle(loaded.module ? loaded.module->makeEngine() : nullptr);
}

ConversionOutcome failure(const QString &message) {
    ConversionOutcome outcome;
    outcome.failed = true;
    outcome.errorMessage = message;
    return outcome;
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

ConfigConversionRunner::ConfigConversionRunner(QObject *parent)
    : QObject(parent), stopping_(std::make_shared<std::atomic<bool>>(false)) {
    worker_.setMaxThreadCount(1);
    worker_.setStackSize(kWorkerStackBytes);
    // One thread, named once: a thread made again after an idle spell would carry no name.
    worker_.setExpiryTimeout(-1);
    // At the user's priority: the build a page waits for.
    worker_.start([] { ov::engine::nameCurrentThread("ov-convert"); });
}

ConfigConversionRunner::~ConfigConversionRunner() {
    // The running script ends at once now; the waiting runs answer with the stop's error.
    stopping_->store(true);
    worker_.waitForDone();
}

ConversionOutcome ConfigConversionRunner::run(const ConversionRequest &request, const ConversionLimits &limits,
                                              const std::atomic<bool> *stop) {
    const EngineHandle fresh = makeEngine();
    if (!fresh) return failure(loadedModule().error);
    // An engine exists only once the module is loaded.
    return loadedModule().module->run(*fresh, request, limits, stop);
}

void ConfigConversionRunner::start(ConversionRequest request, engine::MethodResult result) {
    // The run holds the flag, not the runner: it may still be finishing while the runner goes.
    // It answers from the worker: the answer is made ready for the caller there, with no turn of
    // the main thread and no other worker in between.
    worker_.start([request = std::move(request), result = std::move(result), limits = limits_, stop = stopping_] {
        if (stop->load()) return answer(failure(conversionStoppedMessage()), result);  // queued behind a run when the owner went
        EngineHandle engine = makeEngine();
        if (!engine) return answer(failure(loadedModule().error), result);
        answer(loadedModule().module->run(*engine, request, limits, stop.get()), result);
        // Let go once the answer is on its way; its heap pages lie freed in this thread's arena.
        engine.reset();
        engine::HeapTrim::request();
    });
}

void ConfigConversionRunner::convertConfigWithScript(const QVariant &arguments, const engine::MethodResult &result) {
    auto request = ConversionRequest::fromArguments(arguments);
    if (!request) return;  // the library always sends all eight; anything else gets no reply
    start(std::move(*request), result);
}

void ConfigConversionRunner::answer(const ConversionOutcome &outcome, const engine::MethodResult &result) {
    if (outcome.failed) {
        qCWarning(lcCore, "orvaneTunnel convertSingboxConfig JS error: %s",
                  qUtf8Printable(outcome.errorMessage.isNull() ? QStringLiteral("null") : outcome.errorMessage));
        result.error(kErrorCode, outcome.errorMessage, QVariant());
        return;
    }
    result.success(outcome.result.isNull() ? QVariant() : QVariant(outcome.result));
}

}  // namespace ov::host

#include "moc_config_conversion_runner.cpp"
