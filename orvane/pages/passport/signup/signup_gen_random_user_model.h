#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace ov {

// The reply of the new-digital-id request, read from the top level of the service's object.
struct SignupGenRandomUserModel {
    std::optional<qint64> code;
    // The new digital id.
    std::optional<QString> data;
    std::optional<QString> msg;

    // Throws std::invalid_argument when a present value has another type.
    static SignupGenRandomUserModel fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
};

}  // namespace ov
