#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "engine/method_channel.h"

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

// Runs the conversion script in a fresh script engine per call. The script's arguments are
// handed over as values through a fixed wrapper, never spliced into script text; a watchdog
// interrupts a script that runs longer than the time limit.
class ConfigConversionRunner {
public:
    static constexpr int kDefaultTimeLimitMs = 10000;
    static inline const QString kErrorCode = QStringLiteral("convertSingboxConfig");

    void setTimeLimitMs(int ms) { timeLimitMs_ = ms; }
    int timeLimitMs() const { return timeLimitMs_; }

    ConversionOutcome run(const ConversionRequest &request) const;

    // The channel row: no reply for bad arguments, an error reply for a script exception.
    void convertConfigWithScript(const QVariant &arguments, const engine::MethodResult &result) const;

private:
    int timeLimitMs_ = kDefaultTimeLimitMs;
};

}  // namespace ov::host
