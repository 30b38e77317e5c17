#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "orvane/net_req/user_device_detail_list.h"
#include "orvane/utils/ordered_json.h"

namespace ov {

// The account record the service sends; every field may be absent. The plain `uid` is never
// written: the record keeps its enciphered form and derives the uid again when read back.
struct OVUserInfo {
    std::optional<QString> userName;
    std::optional<QString> email;
    std::optional<qint64> loginDeviceHave;
    std::optional<qint64> loginDeviceAllow;
    std::optional<qint64> onlineDeviceHave;
    std::optional<qint64> onlineDeviceAllow;
    std::optional<QString> defaultPwd;
    std::optional<QList<UserDeviceDetailList>> userDeviceDetailList;
    std::optional<QStringList> urlList;
    std::optional<QString> uid;
    std::optional<QString> encryptUid;
    std::optional<QString> handshakeDomain;
    std::optional<QString> mode;
    std::optional<QString> dns;
    std::optional<QString> wdas;
    std::optional<QString> createTime;
    std::optional<bool> bannerClosed;

    bool hasEmail() const { return email && !email->isEmpty(); }

    // None when a present value has another kind than its field; `error` names the field.
    static std::optional<OVUserInfo> fromJson(const QJsonObject &json, QString *error = nullptr);
    OrderedJson toJson() const;
};

}  // namespace ov
