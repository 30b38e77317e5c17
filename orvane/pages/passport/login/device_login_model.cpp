/*
 * Converts the sign-in reply between a variant map and typed optional fields, refusing a reply
 * whose fields have the wrong type.
 */
#include "orvane/pages/passport/login/device_login_model.h"

#include <QJsonObject>

#include "orvane/utils/json_reader.h"

namespace ov {

DeviceLoginModel DeviceLoginModel::fromJson(const QVariantMap &json) {
    JsonReader reader(QJsonObject::fromVariantMap(json));
    DeviceLoginModel model;
    model.code = reader.optInt(QStringLiteral("code"));
    model.msg = reader.optText(QStringLiteral("msg"));
    model.token = reader.optText(QStringLiteral("token"));
    // Checked once after the three reads, so a half-read model is not returned to the caller.
    if (!reader.ok()) throw std::invalid_argument(reader.error().toStdString());
    return model;
}

QVariantMap DeviceLoginModel::toJson() const {
    // Each key is written even when its field is unset: a missing token becomes a null value under
    // "token".
    return {{QStringLiteral("code"), code ? QVariant(*code) : QVariant()},
            {QStringLiteral("msg"), msg ? QVariant(*msg) : QVariant()},
            {QStringLiteral("token"), token ? QVariant(*token) : QVariant()}};
}

}  // namespace ov
