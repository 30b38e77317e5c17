#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace ov {

// The reply of the password sign-in and of the session renewal, read from the top level of the
// service's object. Never logged: it carries the session token.
struct DeviceLoginModel {
    std::optional<qint64> code;
    std::optional<QString> msg;
    std::optional<QString> token;

    // Throws std::invalid_argument when a present value has another type ("200" as a code).
    static DeviceLoginModel fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
};

}  // namespace ov
