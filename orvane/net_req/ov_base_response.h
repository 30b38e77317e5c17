#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace ov {

// The envelope of every service reply: {"code", "msg" (or "message"), "data"}.
class OVBaseResponse {
public:
    // The reply's "code" in text form: numbers in decimal, "null" when missing.
    QString code;
    // "msg", or "message" when "msg" is missing or null.
    std::optional<QString> message;
    QVariant data;

    bool success() const;

    // Throws std::invalid_argument when "msg"/"message" is not a text or "httpCode" is not a
    // number.
    static OVBaseResponse fromJson(const QVariantMap &map);

    // "BaseResponse{code: ..., message: ..., data: ...}", for diagnostics.
    QString toString() const;
};

}  // namespace ov
