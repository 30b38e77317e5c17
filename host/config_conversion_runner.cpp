#include "config_conversion_runner.h"

#include <QLibrary>

#include <future>
#include <memory>
#include <vector>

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

struct ConfigConversionRunner::EngineShelf {
    EngineHandle next;                // made ahead for the next run
    std::vector<EngineHandle> spent;  // run in, let go shortly after their answers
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
    // At the user's priority: the build a page waits for.
    worker_.start([] { ov::engine::nameCurrentThread("ov-convert"); });
}

ConfigConversionRunner::~ConfigConversionRunner() {
    stopping_->store(true);
    // Behind the runs, which end at once now, on the thread that made the engines.
    worker_.start([shelf = shelf_] {
        shelf->next.reset();
        shelf->spent.clear();
    });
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
    idle_.stop();
    // The run holds the flag, not the runner: it may still be finishing while the runner goes.
    // It answers from the worker: the answer is made ready for the caller there, with no turn of
    // the main thread and no other worker in between.
    worker_.start([request = std::move(request), result = std::move(result), limits = limits_, stop = stopping_,
                   shelf = shelf_, runner = this] {
        answer(runOnce(request, limits, stop.get(), *shelf), result);
        // The runner's destructor waits for this task, and drops the queued call.
        QMetaObject::invokeMethod(
            runner, [runner] { Clock::shared().schedule(kPrepareDelay, runner, [runner] { runner->prepare(); }); },
            Qt::QueuedConnection);
    });
}

ConversionOutcome ConfigConversionRunner::runOnce(const ConversionRequest &request, const ConversionLimits &limits,
                                                  const std::atomic<bool> *stop, EngineShelf &shelf) {
    if (stop->load()) return failure(conversionStoppedMessage());  // queued behind a run when the owner went
    EngineHandle engine = std::move(shelf.next);
    if (!engine) engine = makeEngine();
    if (!engine) return failure(loadedModule().error);
    ConversionOutcome outcome = loadedModule().module->run(*engine, request, limits, stop);
    shelf.spent.push_back(std::move(engine));
    return outcome;
}

void ConfigConversionRunner::prepare() {
    worker_.start([shelf = shelf_, stop = stopping_] {
        shelf->spent.clear();
        if (!shelf->next && !stop->load()) shelf->next = makeEngine();
    });
    idle_.start(kKeptIdle, [this] { letGoIdle(); });
}

void ConfigConversionRunner::letGoIdle() {
    worker_.start([shelf = shelf_] {
        shelf->next.reset();
        // The engines' heap pages lie freed in this thread's arena.
        engine::HeapTrim::request();
    });
}

bool ConfigConversionRunner::hasEngineAhead() {
    // Not waitForDone(): it ends the worker's thread, which owns the engines.
    std::promise<bool> has;
    std::future<bool> answer = has.get_future();
    worker_.start([&has, shelf = shelf_] { has.set_value(bool(shelf->next)); });
    return answer.get();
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
