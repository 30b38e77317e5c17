/*
 * Converts between the service's reply map and a typed model in which a missing value is an empty
 * optional.
 */
#include "orvane/pages/passport/signup/signup_gen_random_user_model.h"

#include <QJsonObject>

#include <stdexcept>

#include "orvane/utils/json_reader.h"

namespace ov {

SignupGenRandomUserModel SignupGenRandomUserModel::fromJson(const QVariantMap &json) {
    JsonReader reader(QJsonObject::fromVariantMap(json));
    SignupGenRandomUserModel model;
    model.code = reader.optInt(QStringLiteral("code"));
    model.data = reader.optText(QStringLiteral("data"));
    model.msg = reader.optText(QStringLiteral("msg"));
    // Checked once after the three reads, so a wrongly typed value throws before a partly filled
    // model is returned.
    if (!reader.ok()) throw std::invalid_argument(reader.error().toStdString());
    return model;
}

// An empty optional becomes a null QVariant under its key.
QVariantMap SignupGenRandomUserModel::toJson() const {
    return {{QStringLiteral("code"), code ? QVariant(*code) : QVariant()},
            {QStringLiteral("data"), data ? QVariant(*data) : QVariant()},
            {QStringLiteral("msg"), msg ? QVariant(*msg) : QVariant()}};
}

}  // namespace ov
