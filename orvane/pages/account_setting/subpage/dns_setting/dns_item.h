#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "orvane/utils/ordered_json.h"

namespace ov {

// One DNS server entry. Two entries are the same server when their addresses are equal (two
// absent addresses included); the type plays no part.
struct DnsItem {
    // "local", an address, or an address behind a scheme ("tls://1.1.1.1").
    std::optional<QString> address;
    // "system": made by the application; "custom": added by the user.
    std::optional<QString> type;

    // None when a present value is not a text; `error` names the field.
    static std::optional<DnsItem> fromJson(const QJsonObject &json, QString *error = nullptr);
    // Both keys, null when absent.
    OrderedJson toJson() const;

    bool operator==(const DnsItem &other) const { return address == other.address; }
};

inline size_t qHash(const DnsItem &item, size_t seed = 0) {
    return item.address ? qHash(*item.address, seed) : seed;
}

}  // namespace ov
