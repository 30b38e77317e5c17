#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "orvane/pages/account_setting/subpage/dns_setting/dns_item.h"
#include "orvane/utils/ordered_json.h"

namespace ov {

// The user's DNS choices: the local and remote servers to choose from and the address of the
// selected one of each. A new model has all four absent. Nothing ties a selection to its list.
struct DNSSettingModel {
    static inline const QString kDefaultLocalDns = QStringLiteral("223.5.5.5");
    static inline const QString kDefaultRemoteDns = QStringLiteral("1.1.1.1");

    std::optional<QList<DnsItem>> localDns;
    std::optional<QList<DnsItem>> remoteDns;
    std::optional<QString> selectLocalDns;
    std::optional<QString> selectRemoteDns;

    // The lists the DNS pages start from when the model's list is absent or empty, in display
    // order, all of type "system".
    static QList<DnsItem> builtInLocalDns();
    static QList<DnsItem> builtInRemoteDns();

    // The selections as everything reads them: the defaults stand in for absent ones.
    QString effectiveLocalDns() const { return selectLocalDns.value_or(kDefaultLocalDns); }
    QString effectiveRemoteDns() const { return selectRemoteDns.value_or(kDefaultRemoteDns); }

    // None when a list is not a list of entry objects or a selection is not a text; `error`
    // names the field.
    static std::optional<DNSSettingModel> fromJson(const QJsonObject &json, QString *error = nullptr);
    // The lists only when present (an empty list as []); both selections always, null when
    // absent.
    OrderedJson toJson() const;
};

}  // namespace ov
