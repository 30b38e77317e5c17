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

// The bounds of one run: past either, the script is interrupted and the run fails. The time is
// the processor time the run's own thread spends: a machine busy with other work gives the run
// less of the processor and makes it take longer, which only a runaway script would push past
// the bound. The time bound grows with the input, whose size the service decides: a script's
// work grows with the list it converts.
struct ConversionLimits {
    std::chrono::milliseconds time{10000};
    std::chrono::milliseconds timePerMegabyte{1000};  // of the node list and the template, as UTF-16
    qint64 memoryBytes = qint64(1) << 30;  // growth of the process's resident memory during the run

    // The processor time `request` may take.
    std::chrono::milliseconds timeFor(const ConversionRequest &request) const {
        const qint64 bytes = 2 * (request.nodeList.size() + request.sampleJsoan.size());
        return time + timePerMegabyte * bytes / (1024 * 1024);
    }
};

// A script engine with our wrapper evaluated, made for one run and let go after it; made, used
// and let go on one thread.
struct ScriptEngine;

// The script engine (and the QML library under it) is a module of its own,
// libov_conversion_script.so, loaded with the first conversion: a start maps and links none of
// it. The module is built with the host, so these are plain C++ calls.
struct ConversionScriptModule {
    ScriptEngine *(*makeEngine)();
    void (*dropEngine)(ScriptEngine *engine);
    // Runs once in a fresh engine; `stop`, when given, interrupts the run once it turns true.
    ConversionOutcome (*run)(ScriptEngine &engine, const ConversionRequest &request, const ConversionLimits &limits,
                             const std::atomic<bool> *stop);
};

inline const char kConversionScriptModuleEntry[] = "ov_conversion_script_module";

// The message of a run stopped by its owner.
inline QString conversionStoppedMessage() { return QStringLiteral("Error: script stopped"); }

}  // namespace ov::host
