#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "engine/method_channel.h"
#include "host/conversion_script.h"

namespace ov::host {

// Lets go of an engine through the module that made it.
struct ScriptEngineDrop {
    void operator()(ScriptEngine *engine) const;
};
using ScriptEngineHandle = std::unique_ptr<ScriptEngine, ScriptEngineDrop>;

// Runs the conversion script on a worker thread of its own so the UI thread never waits for it;
// one run at a time, so the memory growth watched is that run's. Once the answer has gone the
// worker restores the run's engine to the state it was made in and keeps it for the next run of
// the same script (making an engine and letting one go each take longer than a run), and
// shortly after collects its garbage; an engine that cannot be restored, or a run of another
// script, gets a fresh one, made shortly after the answer too. Builds come in bursts (a refresh,
// a row of settings changes): an engine no run has used for kKeptIdle is let go, and the
// megabytes it held go back to the system.
// The script's arguments are handed over as values through a fixed wrapper, never spliced into
// script text; a watchdog interrupts a script that runs longer than the time limit or makes the
// process grow past the memory limit.
class ConfigConversionRunner : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorCode = QStringLiteral("convertSingboxConfig");
    // How long after an answer the run's garbage is collected, or a fresh engine made.
    static constexpr std::chrono::milliseconds kResetDelay{100};
    // How long the kept engine stays after the last run.
    static constexpr std::chrono::milliseconds kKeptIdle{2000};

    explicit ConfigConversionRunner(QObject *parent = nullptr);
    // Stops a running script at once and drops the waiting ones; their calls are answered with
    // the stop's error.
    ~ConfigConversionRunner() override;

    void setTimeLimit(std::chrono::milliseconds limit) { limits_.time = limit; }
    std::chrono::milliseconds timeLimit() const { return limits_.time; }
    void setMemoryLimitBytes(qint64 bytes) { limits_.memoryBytes = bytes; }
    qint64 memoryLimitBytes() const { return limits_.memoryBytes; }

    // One run on the calling thread. `stop`, when given, interrupts it once it turns true.
    static ConversionOutcome run(const ConversionRequest &request, const ConversionLimits &limits,
                                 const std::atomic<bool> *stop = nullptr);
    // The same in a fresh engine or one reset after a run of the same script.
    static ConversionOutcome run(ScriptEngine &engine, const ConversionRequest &request, const ConversionLimits &limits,
                                 const std::atomic<bool> *stop);
    // Puts `engine` back as it was made, for another run of the script it ran; false when it
    // cannot be, and the engine is then not to be used again.
    static bool reset(ScriptEngine &engine);
    // A fresh engine, loading the script module first when it is not yet; null when it cannot be.
    static ScriptEngineHandle makeEngine();

    // The channel row: no reply for bad arguments, an error reply for a script exception. The
    // answer comes later, from the worker, delivered on the main thread.
    void convertConfigWithScript(const QVariant &arguments, const engine::MethodResult &result);

    // True when an engine is kept for the next run; waits for the worker's queue to reach it.
    bool keepsEngine();

private:
    struct EngineShelf;
    void start(ConversionRequest request, engine::MethodResult result);
    void tidyShelf();
    void letGoIdle();
    // On the worker, right after an answer: the run's engine restored into `next`, or let go.
    static void restoreShelved(EngineShelf &shelf, bool stopping);
    // On the worker, a while after: `next` without garbage, or a fresh engine there.
    static void tidyShelved(EngineShelf &shelf, bool stopping);
    // One run on the worker, in the engine the shelf holds for it when there is one.
    static ConversionOutcome runShelved(const ConversionRequest &request, const ConversionLimits &limits,
                                        const std::atomic<bool> *stop, EngineShelf &shelf);
    static void answer(const ConversionOutcome &outcome, const engine::MethodResult &result);

    ConversionLimits limits_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    // Touched only on the worker's one thread, which owns the engines on it.
    std::shared_ptr<EngineShelf> shelf_;
    QThreadPool worker_;
    QTimer idle_;
};

}  // namespace ov::host
