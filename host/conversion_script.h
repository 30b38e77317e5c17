#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <optional>

namespace ov::host {

// The eight values of one "convertSingboxConfig" call.
struct ConversionRequest {
    QString injectJS;     // the conversion script
    QString sampleJsoan;  // the configuration template, JSON text
    QString nodeList;     // the node list, JSON text
    QString uuid;
    QString mode;
    bool convertIplc = false;
    QString ptType;
    QString handshakeDomain;

    // Nullopt when the argument is not a map or an entry is missing or of another type.
    static std::optional<ConversionRequest> fromArguments(const QVariant &arguments);
};

// What one run produced: the text form of toSingBox's value, nothing, or the last exception.
struct ConversionOutcome {
    bool failed = false;
    QString result;        // null when the function gave no value
    QString errorMessage;  // the exception's text form; null when it has none
};

// The bounds of one run: past either, the script is interrupted and the run fails.
struct ConversionLimits {
    std::chrono::milliseconds time{10000};
    qint64 memoryBytes = qint64(1) << 30;  // growth of the process's resident memory during the run
};

// A script engine with our wrapper evaluated; made, used, reset and let go on one thread.
struct ScriptEngine;

// The script engine (and the QML library under it) is a module of its own,
// libov_conversion_script.so, loaded with the first conversion: a start maps and links none of
// it. The module is built with the host, so these are plain C++ calls.
struct ConversionScriptModule {
    ScriptEngine *(*makeEngine)();
    void (*dropEngine)(ScriptEngine *engine);
    // `stop`, when given, interrupts the run once it turns true.
    ConversionOutcome (*run)(ScriptEngine &engine, const ConversionRequest &request, const ConversionLimits &limits,
                             const std::atomic<bool> *stop);
    // Puts the engine's globals and built-ins back as they were before its first run. False when
    // it cannot (an interrupted run, a frozen built-in): the engine is then not to be used again.
    bool (*restore)(ScriptEngine &engine);
    // Lets go of the garbage of the runs so far.
    void (*collectGarbage)(ScriptEngine &engine);
};

inline const char kConversionScriptModuleEntry[] = "ov_conversion_script_module";

// The message of a run stopped by its owner.
inline QString conversionStoppedMessage() { return QStringLiteral("Error: script stopped"); }

}  // namespace ov::host
