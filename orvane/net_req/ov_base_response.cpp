/*
 * Turns a reply map into the code, message and data envelope and prints it for diagnostics. A
 * message or httpCode of the wrong kind raises std::invalid_argument, which OVReqUtils::send()
 * passes on as a ReplyTypeError.
 */
#include "orvane/net_req/ov_base_response.h"

#include <QJsonValue>

#include <stdexcept>

#include "engine/arg_check.h"
#include "orvane/utils/json_reader.h"

namespace ov {

namespace {
namespace args = engine::args;

QString textForm(const QVariant &value) {
    if (args::isNull(value)) return QStringLiteral("null");
    return JsonReader::textFormOf(QJsonValue::fromVariant(value));
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key) {
    const QVariant value = map.value(key);
    if (args::isNull(value)) return std::nullopt;
    if (!args::isText(value)) throw std::invalid_argument(key.toStdString() + " is not a text");
    return value.toString();
}
}  // namespace

// A numeric 200 matches too, because fromJson() has already turned it into the text "200".
bool OVBaseResponse::success() const { return code == QLatin1String("0") || code == QLatin1String("200"); }

OVBaseResponse OVBaseResponse::fromJson(const QVariantMap &map) {
    // httpCode is checked for its kind only and is not kept; it may be missing or null.
    const QVariant httpCode = map.value(QStringLiteral("httpCode"));
    if (!args::isNull(httpCode) && !args::isNumber(httpCode)) throw std::invalid_argument("httpCode is not a number");

    OVBaseResponse response;
    response.code = textForm(map.value(QStringLiteral("code")));
    response.message = optionalText(map, QStringLiteral("msg"));
    // When "msg" is a text, "message" is not read at all, so its kind does not matter then.
    if (!response.message) response.message = optionalText(map, QStringLiteral("message"));
    response.data = map.value(QStringLiteral("data"));
    return response;
}

QString OVBaseResponse::toString() const {
    return QStringLiteral("BaseResponse{code: ") + code + QStringLiteral(", message: ")
           + message.value_or(QStringLiteral("null")) + QStringLiteral(", data: ") + textForm(data) + QLatin1Char('}');
}

}  // namespace ov
