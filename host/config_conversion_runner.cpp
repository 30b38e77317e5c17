#include "config_conversion_runner.h"

#include <QLibrary>
#include <QTimer>

#include <future>
#include <optional>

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

ConversionOutcome failure(const QString &message) {
    ConversionOutcome outcome;
    outcome.failed = true;
    outcome.errorMessage = message;
    return outcome;
}

}  // namespace

void ScriptEngineDrop::operator()(ScriptEngine *engine) const {
    if (engine) loadedModule().module->dropEngine(engine);
}

ScriptEngineHandle ConfigConversionRunner::makeEngine() {
    const LoadedModule &loaded = loadedModule();
    return ScriptEngineHandle(loaded.module ? loaded.module->makeEngine() : nullptr);
}

struct ConfigConversionRunner::EngineShelf {
    ScriptEngineHandle next;         // for the next run
    std::optional<QString> nextRan;  // the script `next` ran before it was restored; none for a fresh engine
    bool collected = true;           // `next` holds no garbage of its runs
    ScriptEngineHandle used;         // the running one, restored or let go after its answer
    std::optional<QString> usedRan;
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
    idle_.setSingleShot(true);
    idle_.setInterval(kKeptIdle);
    connect(&idle_, &QTimer::timeout, this, &ConfigConversionRunner::letGoIdle);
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
    if (stop && stop->load()) return failure(conversionStoppedMessage());  // queued behind a run when the owner went
    const ScriptEngineHandle fresh = makeEngine();
    if (!fresh) return failure(loadedModule().error);
    return run(*fresh, request, limits, stop);
}

ConversionOutcome ConfigConversionRunner::run(ScriptEngine &engine, const ConversionRequest &request,
                                              const ConversionLimits &limits, const std::atomic<bool> *stop) {
    // An engine exists only once the module is loaded.
    return loadedModule().module->run(engine, request, limits, stop);
}

bool ConfigConversionRunner::reset(ScriptEngine &engine) {
    const ConversionScriptModule &module = *loadedModule().module;
    if (!module.restore(engine)) return false;
    module.collectGarbage(engine);
    return true;
}

void ConfigConversionRunner::start(ConversionRequest request, engine::MethodResult result) {
    idle_.stop();
    // The run holds the flag, not the runner: it may still be finishing while the runner goes.
    // It answers from the worker: the answer is made ready for the caller there, with no turn of
    // the main thread and no other worker in between.
    worker_.start([request = std::move(request), result = std::move(result), limits = limits_, stop = stopping_,
                   shelf = shelf_, runner = this] {
        answer(runShelved(request, limits, stop.get(), *shelf), result);
        // Restoring the engine is script work of its own, done while the caller patches the
        // answer, so that a run asked for right after finds it ready. Collecting the garbage and
        // making a fresh engine hand memory to and from the system, which stalls every thread of
        // the process: they wait until the caller is done. The runner's destructor waits for
        // this task, and drops the queued call.
        restoreShelved(*shelf, stop->load());
        QMetaObject::invokeMethod(
            runner, [runner] { QTimer::singleShot(kResetDelay, runner, [runner] { runner->tidyShelf(); }); },
            Qt::QueuedConnection);
    });
}

void ConfigConversionRunner::tidyShelf() {
    worker_.start([shelf = shelf_, stop = stopping_] { tidyShelved(*shelf, stop->load()); });
    idle_.start();
}

void ConfigConversionRunner::letGoIdle() {
    worker_.start([shelf = shelf_] {
        if (!shelf->next) return;
        shelf->next.reset();
        shelf->nextRan.reset();
        shelf->collected = true;
        // The engine's heap pages lie freed in this thread's arena.
        engine::HeapTrim::request();
    });
}

bool ConfigConversionRunner::keepsEngine() {
    // Not waitForDone(): it ends the worker's thread, which owns the engines.
    std::promise<bool> keeps;
    std::future<bool> answer = keeps.get_future();
    worker_.start([&keeps, shelf = shelf_] { keeps.set_value(bool(shelf->next)); });
    return answer.get();
}

void ConfigConversionRunner::restoreShelved(EngineShelf &shelf, bool stopping) {
    if (shelf.used && !stopping && loadedModule().module->restore(*shelf.used)) {
        shelf.next = std::move(shelf.used);
        shelf.nextRan = std::move(shelf.usedRan);
        shelf.collected = false;
    }
    shelf.used.reset();
    shelf.usedRan.reset();
}

void ConfigConversionRunner::tidyShelved(EngineShelf &shelf, bool stopping) {
    if (stopping) return;
    if (shelf.next && !shelf.collected) loadedModule().module->collectGarbage(*shelf.next);
    if (!shelf.next) shelf.next = makeEngine();
    shelf.collected = true;
}

ConversionOutcome ConfigConversionRunner::runShelved(const ConversionRequest &request, const ConversionLimits &limits,
                                                     const std::atomic<bool> *stop, EngineShelf &shelf) {
    if (stop->load()) return run(request, limits, stop);
    ScriptEngineHandle engine = std::move(shelf.next);
    // A restored engine still holds the emptied declarations of the script it ran: only that
    // script may run in it again. A run that follows the last one closely meets its garbage,
    // which the run's own collections take care of.
    if (engine && shelf.nextRan && *shelf.nextRan != request.injectJS) engine.reset();
    shelf.nextRan.reset();
    shelf.collected = true;
    if (!engine) engine = makeEngine();
    if (!engine) return failure(loadedModule().error);
    ConversionOutcome outcome = run(*engine, request, limits, stop);
    shelf.used = std::move(engine);
    shelf.usedRan = request.injectJS;
    return outcome;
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
