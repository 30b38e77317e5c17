#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "engine_export.h"

namespace ov::engine {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// What a caller receives for one call.
struct OV_ENGINE_EXPORT MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;      // Success
    QString code;        // Error
    QString message;     // Error
    QVariant details;    // Error

    static MethodResponse success(const QVariant &v) { return {Kind::Success, v, {}, {}, {}}; }
    static MethodResponse error(const QString &c, const QString &m = {}, const QVariant &d = {}) {
        return {Kind::Error, {}, c, m, d};
    }
    static MethodResponse notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

// Envelopes of the standard method codec. An empty reply means "not implemented".
class OV_ENGINE_EXPORT StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static bool decodeMethodCall(const QByteArray &bytes, MethodCall *out, QString *error = nullptr);

    static QByteArray encodeResponse(const MethodResponse &response);
    // A malformed envelope decodes to an error response with code "decode-error".
    static MethodResponse decodeResponse(const QByteArray &bytes);
};

}  // namespace ov::engine
