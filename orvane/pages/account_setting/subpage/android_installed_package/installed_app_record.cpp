/*
 * Turns package records into their cached JSON and back. Writing emits one object per record with
 * a fixed set of keys. Reading lets a JsonReader gather the errors of all fields and looks at them
 * once at the end, so the caller gets a whole record or none. The list forms call the
 * single-record ones and are as strict: one bad element rejects the list.
 */
#include "orvane/pages/account_setting/subpage/android_installed_package/installed_app_record.h"

#include "orvane/utils/json_reader.h"

namespace ov {

OrderedJson InstalledAppRecord::toJson() const {
    // A missing icon keeps its key, with a default-made OrderedJson as value, so the keys and
    // their order do not depend on the record.
    return OrderedJson(OrderedJson::Object{
        {QStringLiteral("name"), name},
        {QStringLiteral("icon"), icon ? OrderedJson(QString::fromLatin1(icon->toBase64())) : OrderedJson()},
        {QStringLiteral("package_name"), packageName},
        {QStringLiteral("version_name"), versionName},
        {QStringLiteral("version_code"), versionCode},
        {QStringLiteral("installed_timestamp"), installedTimestamp},
        {QStringLiteral("isLaunchableApp"), isLaunchableApp},
        {QStringLiteral("isSystemApp"), isSystemApp},
        {QStringLiteral("platform_type"), kPlatformType},
    });
}

std::optional<InstalledAppRecord> InstalledAppRecord::fromJson(const QJsonObject &json) {
    JsonReader reader(json);
    InstalledAppRecord record;
    record.name = reader.requiredText(QStringLiteral("name"));
    if (const std::optional<QString> icon = reader.optText(QStringLiteral("icon"))) {
        // The abort flag matters: without it Qt skips characters outside the base64 alphabet and
        // would return damaged image bytes as if they were good.
        const auto decoded = QByteArray::fromBase64Encoding(icon->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            record.icon = *decoded;
        } else {
            reader.fail(QStringLiteral("icon"), QStringLiteral("base64"));
        }
    }
    record.packageName = reader.requiredText(QStringLiteral("package_name"));
    // The fallbacks for the optional fields equal the struct's own initial values: "1.0.0", 1 and
    // 0.
    record.versionName = reader.optText(QStringLiteral("version_name")).value_or(QStringLiteral("1.0.0"));
    record.versionCode = reader.optInt(QStringLiteral("version_code")).value_or(1);
    record.installedTimestamp = reader.optInt(QStringLiteral("installed_timestamp")).value_or(0);
    record.isLaunchableApp = reader.requiredBool(QStringLiteral("isLaunchableApp"));
    record.isSystemApp = reader.requiredBool(QStringLiteral("isSystemApp"));
    // Errors from the required fields, the optional ones and the icon all end up here; until this
    // test the record may be half filled.
    if (!reader.ok()) return std::nullopt;
    return record;
}

OrderedJson InstalledAppRecord::toJsonList(const QList<InstalledAppRecord> &records) {
    OrderedJson::Array array;
    array.reserve(records.size());
    for (const InstalledAppRecord &record : records) array.push_back(record.toJson());
    return OrderedJson(std::move(array));
}

std::optional<QList<InstalledAppRecord>> InstalledAppRecord::fromJsonList(const QJsonArray &json) {
    QList<InstalledAppRecord> records;
    records.reserve(json.size());
    for (const QJsonValue &element : json) {
        if (!element.isObject()) return std::nullopt;
        std::optional<InstalledAppRecord> record = fromJson(element.toObject());
        if (!record) return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

}  // namespace ov
