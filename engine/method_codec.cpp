/*
 * Lays out method calls and responses as bytes, using StandardCodec for the values, and reads them
 * back. A call is the method name followed by the arguments. A response starts with a marker byte:
 * 0 and one value for success, 1 and then code, message and details for an error; no bytes at all
 * mean not implemented. Encoders put null in place of a value that cannot be written, while
 * decoders reject input with bytes left over.
 */
#include "method_codec.h"

#include <QDebug>

#include "standard_codec.h"

namespace ov::engine {

namespace {
bool writeOrNull(QByteArray &out, const QVariant &v) {
    QString error;
    const qsizetype mark = out.size();
    if (StandardCodec::writeValue(out, v, &error)) return true;
    // Cuts off whatever the failed write had appended, so the null takes the value's place and the
    // values after it are still read in the right order.
    out.truncate(mark);
    qWarning("OrVane: value not encodable (%s), sent as null", qPrintable(error));
    StandardCodec::writeValue(out, QVariant(), nullptr);
    return false;
}
}  // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    QByteArray out;
    writeOrNull(out, call.method);
    writeOrNull(out, call.arguments);
    return out;
}

bool StandardMethodCodec::decodeMethodCall(const QByteArray &bytes, MethodCall *out, QString *error) {
    qsizetype pos = 0;
    QVariant method, args;
    if (!StandardCodec::readValue(bytes, pos, &method, error)) return false;
    if (method.typeId() != QMetaType::QString) {
        if (error) *error = QStringLiteral("method name is not a text");
        return false;
    }
    if (!StandardCodec::readValue(bytes, pos, &args, error)) return false;
    if (pos != bytes.size()) {
        if (error) *error = QStringLiteral("trailing bytes after method call");
        return false;
    }
    // `out` is written only after every check has passed, so a failed decode leaves it as it was.
    out->method = method.toString();
    out->arguments = args;
    return true;
}

QByteArray StandardMethodCodec::encodeResponse(const MethodResponse &r) {
    QByteArray out;
    switch (r.kind) {
    case MethodResponse::Kind::NotImplemented:
        return out;
    case MethodResponse::Kind::Success:
        out.append(char(0));
        writeOrNull(out, r.value);
        return out;
    case MethodResponse::Kind::Error:
        out.append(char(1));
        writeOrNull(out, r.code);
        // A null message travels as a null value, and toString() turns that back into a null text
        // when decoding.
        writeOrNull(out, r.message.isNull() ? QVariant() : QVariant(r.message));
        writeOrNull(out, r.details);
        return out;
    }
    return out;
}

MethodResponse StandardMethodCodec::decodeResponse(const QByteArray &bytes) {
    if (bytes.isEmpty()) return MethodResponse::notImplemented();
    qsizetype pos = 1;
    QString error;
    // Captures `error` by reference, so it reports the text set just before it is called.
    const auto bad = [&] { return MethodResponse::error(QStringLiteral("decode-error"), error); };
    if (bytes.at(0) == 0) {
        QVariant v;
        if (!StandardCodec::readValue(bytes, pos, &v, &error)) return bad();
        if (pos != bytes.size()) {
            error = QStringLiteral("trailing bytes after reply");
            return bad();
        }
        return MethodResponse::success(v);
    }
    if (bytes.at(0) == 1) {
        QVariant code, message, details;
        // The order must match encodeResponse(): each read moves `pos` on to the next value, and
        // the first failure stops the rest.
        if (!StandardCodec::readValue(bytes, pos, &code, &error) || !StandardCodec::readValue(bytes, pos, &message, &error) ||
            !StandardCodec::readValue(bytes, pos, &details, &error))
            return bad();
        if (pos != bytes.size()) {
            error = QStringLiteral("trailing bytes after error reply");
            return bad();
        }
        return MethodResponse::error(code.toString(), message.toString(), details);
    }
    // Through quint8 a first byte of 0xFF is reported as 255, not -1.
    error = QStringLiteral("unknown reply envelope %1").arg(int(quint8(bytes.at(0))));
    return bad();
}

}  // namespace ov::engine
