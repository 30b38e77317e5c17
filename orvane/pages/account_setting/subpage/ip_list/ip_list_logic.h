#pragma once

#include "orvane/pages/account_setting/subpage/rule_list/rule_list_logic.h"
#include "orvane/utils/prefs.h"

namespace ov {

struct IpDirectState {};
struct IpForcedProxyState {};

// A list of public IPv4 addresses and /24 networks, stored as "a.b.c.d/32" or "a.b.c.0/24". An
// entry of the other list is refused, as that list is stored when the entry is added.
class IpListLogic : public RuleListLogic {
    Q_OBJECT

public:
    IpListLogic(const Pref<QStringList> &list, const Pref<QStringList> &otherList, QObject *parent = nullptr);

    // Four dot-separated parts of one to three ASCII digits, no leading zero, at most 255.
    static bool isValidIPv4(const QString &text);
    // For a valid address: 10/8, 172.16/12, 192.168/16, 127/8 and 169.254/16.
    static bool isPrivateIPv4(const QString &text);
    // "/24" after a last part "0", else "/32".
    static QString normalizeIpCidr(const QString &text);

    const QStringList &ipList() const { return entries(); }
    QCoro::Task<void> addIp(QString text) { return addEntry(std::move(text)); }
    void delIps(const QStringList &values) { delEntries(values); }

protected:
    std::optional<QString> acceptEntry(const QString &trimmed) const override;
    QString deleteConfirmText(int count) const override;

private:
    const Pref<QStringList> *otherList_;
};

// Addresses that bypass the proxy.
class IpDirectLogic : public IpListLogic {
    Q_OBJECT

public:
    explicit IpDirectLogic(QObject *parent = nullptr) : IpListLogic(prefs::directIps, prefs::proxyIps, parent) {}
    IpDirectState &state() { return state_; }

private:
    IpDirectState state_;
};

// Addresses that always go through the proxy.
class IpForcedProxyLogic : public IpListLogic {
    Q_OBJECT

public:
    explicit IpForcedProxyLogic(QObject *parent = nullptr) : IpListLogic(prefs::proxyIps, prefs::directIps, parent) {}
    IpForcedProxyState &state() { return state_; }

private:
    IpForcedProxyState state_;
};

}  // namespace ov
