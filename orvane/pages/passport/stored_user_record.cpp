#include "orvane/pages/passport/stored_user_record.h"

#include <QJsonDocument>

#include <cstring>
#include <exception>
#include <utility>

#include "orvane/utils/json_reader.h"
#include "orvane/utils/ov_common_utils.h"

namespace ov {

namespace {

qsizetype skipJsonSpace(QByteArrayView text, qsizetype at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    return at;
}

}  // namespace

QByteArray StoredUserRecord::compose(const OrderedJson::Object &head, const std::optional<QString> &config) {
    QByteArray record = OrderedJson(head).toJson();
    if (!config) return record;
    // The head's text with the configuration as its last member, written as the JSON writer
    // would (base64 needs no escapes).
    record.chop(1);
    if (!head.empty()) record += ',';
    record += '"' + kConfigKey.toUtf8() + "\":\"";
    OVCommonUtils::oveAppendEncrypted(record, *config);
    record += "\"}";
    return record;
}

std::optional<StoredUserRecord::Parts> StoredUserRecord::split(QByteArrayView stored) {
    static const QByteArray key = '"' + kConfigKey.toUtf8() + '"';
    for (qsizetype keyAt = stored.indexOf(key); keyAt >= 0; keyAt = stored.indexOf(key, keyAt + 1)) {
        // A member's name follows "{" or ","; anything else lies inside a value.
        QByteArrayView before = stored.first(keyAt).trimmed();
        if (!before.endsWith('{') && !before.endsWith(',')) continue;
        qsizetype at = skipJsonSpace(stored, keyAt + key.size());
        if (at < stored.size() && stored[at] != ':') continue;
        at = skipJsonSpace(stored, at + 1);
        if (at < stored.size() && stored[at] != '"') return std::nullopt;  // not a text: only a parse reads it
        // The members before, as an object of their own; one that does not close was cut inside
        // a value of its own, or the name found lies in a nested object.
        if (before.endsWith(',')) before.chop(1);
        const QJsonDocument head = QJsonDocument::fromJson(before.toByteArray() + '}');
        if (!head.isObject() || head.object().contains(kConfigKey)) continue;
        Parts parts{head.object(), at + 1, std::nullopt, false};
        if (parts.configAt >= stored.size()) return parts;
        // The value is all up to the next quote (base64 has none); none comes in a record cut
        // inside it.
        const void *closing = memchr(stored.data() + parts.configAt, '"', size_t(stored.size() - parts.configAt));
        if (!closing) return parts;
        const qsizetype end = static_cast<const char *>(closing) - stored.data();
        const QByteArrayView value = stored.sliced(parts.configAt, end - parts.configAt);
        // An escape: the writer's own spelling of the value, which only a parse reads.
        if (value.contains('\\')) return parts;
        parts.configSize = value.size();
        parts.whole = stored.sliced(end + 1).trimmed() == QByteArrayView("}");
        return parts;
    }
    return std::nullopt;
}

std::optional<StoredUserRecord::Contents> StoredUserRecord::read(QByteArray stored) {
    Contents contents;
    std::optional<Parts> parts = split(stored);
    QJsonObject head;
    if (parts && parts->whole) {
        head = std::move(parts->head);
    } else if (const QJsonDocument document = QJsonDocument::fromJson(stored); document.isObject()) {
        // Another shape a JSON writer may give (the configuration elsewhere, escaped, twice).
        head = document.object();
        parts.reset();
    } else if (parts) {
        head = std::move(parts->head);
        contents.damaged = true;
    } else {
        return std::nullopt;
    }
    JsonReader read(head);
    contents.isSetPwd = read.optBool(QStringLiteral("isSetPwd")).value_or(false);
    const auto storedToken = read.optText(QStringLiteral("token"));
    contents.userId = read.optText(QStringLiteral("userId"));
    const auto storedConfig = read.optText(kConfigKey);
    const auto infoJson = read.optObject(QStringLiteral("userInfo"));
    if (!read.ok()) return std::nullopt;

    if (infoJson) {
        contents.info = OVUserInfo::fromJson(*infoJson);
        if (!contents.info) return std::nullopt;
    }
    if (parts) {
        if (parts->configSize.value_or(0) > 0) contents.config = Config{std::move(stored), parts->configAt, *parts->configSize};
    } else if (storedConfig && !storedConfig->isEmpty()) {
        QByteArray cipher = storedConfig->toUtf8();
        const qsizetype size = cipher.size();
        contents.config = Config{std::move(cipher), 0, size};
    }
    if (storedToken && !storedToken->isEmpty()) contents.token = OVCommonUtils::ovSafeDecode(*storedToken);
    return contents;
}

std::optional<QString> StoredUserRecord::decipher(Config config) {
    try {
        return OVCommonUtils::ovDecryptBytes(QByteArrayView(config.record).sliced(config.at, config.size));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}  // namespace ov
