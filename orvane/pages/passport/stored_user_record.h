#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/net_req/ov_user_info.h"
#include "orvane/utils/ordered_json.h"

namespace ov {

// The user record as stored: a JSON object of "token" (enciphered), "isSetPwd", "userId",
// "userInfo" and "encryptSingboxConfigString" (the configuration enciphered), written in that
// order. The configuration, tens of megabytes at tens of thousands of nodes, comes last: a read
// cuts it off and parses only the small rest, and deciphers it later from the record's bytes.
// Pure functions: they run on workers.
class StoredUserRecord {
public:
    static inline const QString kConfigKey = QStringLiteral("encryptSingboxConfigString");

    // The configuration's cipher text: where it lies in the record's bytes.
    struct Config {
        QByteArray record;
        qsizetype at = 0;
        qsizetype size = 0;
    };
    // What a record holds, its configuration not yet deciphered.
    struct Contents {
        bool isSetPwd = false;
        std::optional<QString> token;
        std::optional<QString> userId;
        std::optional<OVUserInfo> info;
        std::optional<Config> config;
        // The record is not the JSON a writer left (cut inside its configuration, or with bytes
        // after it): what comes before the configuration was kept, the rest only when it reads.
        bool damaged = false;
    };

    // The record's text: `head` (the other keys, in their order), then the configuration when
    // there is one, its cipher text written in place: no copies of tens of megabytes.
    static QByteArray compose(const OrderedJson::Object &head, const std::optional<QString> &config);
    // A stored record (its UTF-8); none when what comes before the configuration does not read.
    static std::optional<Contents> read(QByteArray stored);
    // None when it does not decipher.
    static std::optional<QString> decipher(Config config);

private:
    // A record cut before its configuration: the keys before it, as an object of their own, and
    // where the configuration's value lies.
    struct Parts {
        QJsonObject head;
        qsizetype configAt = 0;
        std::optional<qsizetype> configSize;  // none: the value has no end, or is escaped
        bool whole = false;                   // nothing but the object's end follows the value
    };
    static std::optional<Parts> split(QByteArrayView stored);
};

}  // namespace ov
