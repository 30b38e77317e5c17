/*
 * Holds the built-in DNS servers and converts the DNS choices from and to JSON. Reading passes one
 * JsonReader through both lists and both selections, so an error anywhere, even inside a list
 * entry, makes the whole model fail rather than come back in part.
 */
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_model.h"

#include <QJsonArray>

#include "orvane/utils/json_reader.h"

namespace ov {

namespace {

// Gives no list both when the key is absent and when its content is bad; only read.ok() tells the
// two apart, so the caller must check it. One bad entry rejects the list.
std::optional<QList<DnsItem>> readList(JsonReader &read, const QString &key) {
    const auto array = read.optArray(key);
    if (!array) return std::nullopt;
    QList<DnsItem> list;
    for (qsizetype i = 0; i < array->size(); ++i) {
        // The position goes into the error: a number as the second local server is reported at
        // "localDns[1]".
        const QString where = key + QStringLiteral("[%1]").arg(i);
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            read.fail(where, QStringLiteral("a map"));
            return std::nullopt;
        }
        QString itemError;
        // The entry has a reader of its own, so its error text is wrapped into the outer reader's
        // error here.
        auto item = DnsItem::fromJson(element.toObject(), &itemError);
        if (!item) {
            read.fail(where, QStringLiteral("an entry (") + itemError + QLatin1Char(')'));
            return std::nullopt;
        }
        list << *item;
    }
    return list;
}

OrderedJson writeList(const QList<DnsItem> &list) {
    OrderedJson::Array array;
    for (const DnsItem &item : list) array.push_back(item.toJson());
    return array;
}

}  // namespace

namespace {
QList<DnsItem> systemEntries(std::initializer_list<const char *> addresses) {
    QList<DnsItem> list;
    for (const char *address : addresses) list << DnsItem{QString::fromLatin1(address), QStringLiteral("system")};
    return list;
}
}  // namespace

QList<DnsItem> DNSSettingModel::builtInLocalDns() {
    return systemEntries({"223.5.5.5", "tls://223.5.5.5", "local", "1.1.1.1"});
}

QList<DnsItem> DNSSettingModel::builtInRemoteDns() { return systemEntries({"1.1.1.1", "tls://1.1.1.1", "tls://8.8.8.8"}); }

std::optional<DNSSettingModel> DNSSettingModel::fromJson(const QJsonObject &json, QString *error) {
    JsonReader read(json);
    DNSSettingModel model;
    model.localDns = readList(read, QStringLiteral("localDns"));
    model.remoteDns = readList(read, QStringLiteral("remoteDns"));
    model.selectLocalDns = read.optText(QStringLiteral("selectLocalDns"));
    model.selectRemoteDns = read.optText(QStringLiteral("selectRemoteDns"));
    // Checked after all four reads, since an absent list alone is no failure.
    if (!read.ok()) {
        if (error) *error = read.error();
        return std::nullopt;
    }
    return model;
}

OrderedJson DNSSettingModel::toJson() const {
    OrderedJson::Object json;
    // An absent list leaves its key out, so reading the result back gives an absent list again,
    // not an empty one.
    if (localDns) json.emplace_back("localDns", writeList(*localDns));
    if (remoteDns) json.emplace_back("remoteDns", writeList(*remoteDns));
    json.emplace_back("selectLocalDns", OrderedJson::orNull(selectLocalDns));
    json.emplace_back("selectRemoteDns", OrderedJson::orNull(selectRemoteDns));
    return json;
}

}  // namespace ov
