#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>

#include "engine/method_channel.h"
#include "host/conversion_script.h"

namespace ov::host {

// Runs the conversion script on a worker thread of its own so the UI thread never waits for it;
// one run at a time, so the memory growth watched is that run's. Every run gets a script engine
// no script ran in before and the engine is let go after it: nothing a run changes reaches the
// next.
// The worker runs at the caller's priority: a user waits for the configuration it builds.
// The script's arguments are handed over as values through a fixed wrapper, never spliced into
// script text; a watchdog interrupts a script that spends more processor time than the limit or
// makes the process grow past the memory limit.
class ConfigConversionRunner : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorCode = QStringLiteral("convertSingboxConfig");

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

private:
    void start(ConversionRequest request, engine::MethodResult result);
    static void answer(const ConversionOutcome &outcome, const engine::MethodResult &result);

    ConversionLimits limits_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    QThreadPool worker_;
};

}  // namespace ov::host
