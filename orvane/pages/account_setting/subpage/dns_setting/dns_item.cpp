/*
 * Converts one DNS entry from and to JSON. Both fields are read before the reader's state is
 * checked once, so a failed read of either one yields no entry at all.
 */
#include "orvane/pages/account_setting/subpage/dns_setting/dns_item.h"

#include "orvane/utils/json_reader.h"

namespace ov {

std::optional<DnsItem> DnsItem::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    DnsItem item;
    item.address = read.optText(QStringLiteral("address"));
    item.type = read.optText(QStringLiteral("type"));
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return item;
}

OrderedJson DnsItem::toJson() const {
    return OrderedJson::Object{{"address", OrderedJson::orNull(address)}, {"type", OrderedJson::orNull(type)}};
}

}  // namespace ov
