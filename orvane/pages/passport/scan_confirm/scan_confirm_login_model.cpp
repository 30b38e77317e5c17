/*
 * Turns a scanned link into an approval request and decides whether it may be shown. A link is
 * first tested for scheme and length, then its query parameters are gathered into a map and read
 * through the same path as JSON. Reading checks only that values are texts; whether the request is
 * complete is a separate test, so a model can exist with details missing.
 */
#include "orvane/pages/passport/scan_confirm/scan_confirm_login_model.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <stdexcept>

namespace ov {

namespace {

// Reading and writing both pick keys by position, so a change of order here must be made in
// fromJson() and toJson() too.
const char *const kKeys[] = {"deviceInfo", "deviceType", "loginRequestId", "systemVersion", "action"};

std::optional<QString> readText(const QVariantMap &json, const char *key) {
    const QVariant value = json.value(QLatin1String(key));
    // A missing key and a null value both read as absent, while an empty text counts as present.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::QString) throw std::invalid_argument(std::string(key) + ": expected a text");
    return value.toString();
}

}  // namespace

ScanConfirmLoginModel ScanConfirmLoginModel::fromJson(const QVariantMap &json) {
    ScanConfirmLoginModel model;
    model.deviceInfo = readText(json, kKeys[0]);
    model.deviceType = readText(json, kKeys[1]);
    model.loginRequestId = readText(json, kKeys[2]);
    model.systemVersion = readText(json, kKeys[3]);
    model.action = readText(json, kKeys[4]);
    return model;
}

QVariantMap ScanConfirmLoginModel::toJson() const {
    auto value = [](const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); };
    return {{QLatin1String(kKeys[0]), value(deviceInfo)},
            {QLatin1String(kKeys[1]), value(deviceType)},
            {QLatin1String(kKeys[2]), value(loginRequestId)},
            {QLatin1String(kKeys[3]), value(systemVersion)},
            {QLatin1String(kKeys[4]), value(action)}};
}

bool ScanConfirmLoginModel::isOurLink(const QString &link) {
    // Checked before parsing, so an overlong text never reaches QUrl: 4096 characters pass, 4097
    // do not.
    if (link.size() > kMaxLinkLength) return false;
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(kScheme, Qt::CaseInsensitive) == 0;
}

ScanConfirmLoginModel ScanConfirmLoginModel::fromLink(const QUrl &link) {
    QVariantMap json;
    const QUrlQuery query(link);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // A repeated key would be a list, not a text.
        if (json.contains(key)) throw std::invalid_argument(key.toStdString() + ": expected a text");
        json.insert(key, value);
    }
    return fromJson(json);
}

bool ScanConfirmLoginModel::isShowable() const {
    // Anchored so that the whole id must match: "ab/1" is refused although its start "ab" would
    // fit.
    static const QRegularExpression requestId(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,128}")));
    return deviceInfo && deviceType && systemVersion && loginRequestId && action == kQrcodeLogin
           && requestId.match(*loginRequestId).hasMatch();
}

}  // namespace ov
