/*
 * Reads and writes the update record, keeping the version as raw JSON so that its kind cannot fail
 * the record; the other fields are checked by kind.
 */
#include "orvane/net_req/ov_version_info.h"

#include "orvane/utils/json_reader.h"

namespace ov {

std::optional<QString> OVVersionInfo::versionText() const {
    // Nothing is converted: the number 2 gives none, the text "2" gives "2".
    if (!version.isString()) return std::nullopt;
    return version.toString();
}

std::optional<OVVersionInfo> OVVersionInfo::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    OVVersionInfo info;
    info.update = read.optBool(QStringLiteral("update"));
    // This read bypasses the JsonReader, which is what lets any kind through. Skipping null leaves
    // the field undefined, the same state a missing key gives.
    const QJsonValue version = json.value(QStringLiteral("version"));
    if (!version.isNull()) info.version = version;
    info.url = read.optText(QStringLiteral("url"));
    info.force = read.optBool(QStringLiteral("force"));
    info.popRate = read.optInt(QStringLiteral("popRate"));
    info.details = read.optText(QStringLiteral("details"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return info;
}

OrderedJson OVVersionInfo::toJson() const {
    return OrderedJson::Object{
        {"update", OrderedJson::orNull(update)},
        {"version", OrderedJson::fromJsonValue(version)},
        {"url", OrderedJson::orNull(url)},
        {"force", OrderedJson::orNull(force)},
        {"popRate", OrderedJson::orNull(popRate)},
        {"details", OrderedJson::orNull(details)},
    };
}

}  // namespace ov
