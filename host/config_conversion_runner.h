#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>

#include "engine/clock.h"
#include "engine/method_channel.h"
#include "host/conversion_script.h"

namespace ov::host {

// Runs the conversion script on a worker thread of its own so the UI thread never waits for it;
// one run at a time, so the memory growth watched is that run's. Every run gets a script engine
// no script ran in before and the engine is let go after it: nothing a run changes reaches the
// next. Making an engine takes longer than a short run, so the worker makes the next run's
// engine shortly after an answer and lets go of the last one then (both hand memory to and from
// the system, which stalls every thread of the process: not while the caller patches the answer).
// Builds come in bursts (a refresh, a row of settings changes): an engine made ahead that no run
// took within kKeptIdle is let go, and the megabytes it held go back to the system.
// The worker runs at the caller's priority: a user waits for the configuration it builds.
// The script's arguments are handed over as values through a fixed wrapper, never spliced into
// script text; a watchdog interrupts a script that spends more processor time than the limit or
// makes the process grow past the memory limit.
class ConfigConversionRunner : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorCode = QStringLiteral("convertSingboxConfig");
    // How long after an answer the next run's engine is made and the last one let go.
    static constexpr std::chrono::milliseconds kPrepareDelay{100};
    // How long an engine made ahead waits for a run.
    static constexpr std::chrono::milliseconds kKeptIdle{2000};

    explicit ConfigConversionRunner(QObject *parent = nullptr);
    // Stops a running script at once and drops the waiting ones; their calls are answered with
    // the stop's error.
    ~ConfigConversionRunner() override;

    void setTimeLimit(std::chrono::milliseconds limit) { limits_.time = limit; }
    std::chrono::milliseconds timeLimit() const { return limits_.time; }
    void setMemoryLimitBytes(qint64 bytes) { limits_.memoryBytes = bytes; }
    qint64 memoryLimitBytes() const { return limits_.memoryBytes; }

    // One run on the calling thread, in an engine made for it. `stop`, when given, interrupts it
    // once it turns true.
    static ConversionOutcome run(const ConversionRequest &request, const ConversionLimits &limits,
                                 const std::atomic<bool> *stop = nullptr);

    // The channel row: no reply for bad arguments, an error reply for a script exception. The
    // answer comes later, from the worker, delivered on the main thread.
    void convertConfigWithScript(const QVariant &arguments, const engine::MethodResult &result);

    // True when an engine is made ahead for the next run; waits for the worker's queue to reach it.
    bool hasEngineAhead();

private:
    struct EngineShelf;
    void start(ConversionRequest request, engine::MethodResult result);
    void prepare();
    void letGoIdle();
    // One run on the worker, in the engine made ahead when there is one.
    static ConversionOutcome runOnce(const ConversionRequest &request, const ConversionLimits &limits,
                                     const std::atomic<bool> *stop, EngineShelf &shelf);
    static void answer(const ConversionOutcome &outcome, const engine::MethodResult &result);

    ConversionLimits limits_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    // Touched only on the worker's one thread, which owns the engines on it.
    std::shared_ptr<EngineShelf> shelf_;
    QThreadPool worker_;
    ClockTimer idle_;
};

}  // namespace ov::host
