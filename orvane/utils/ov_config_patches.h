#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

#include "orvane/utils/prefs.h"

namespace ov {

// A configuration that lacks what a patch or a merge step relies on; the text says what.
class ConfigPatchError : public std::runtime_error {
public:
    explicit ConfigPatchError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// What drives the patches, read when a build starts; a flag left unset has its preference's default.
struct PatchSettings {
    QString localDns = QStringLiteral("223.5.5.5");
    QString remoteDns = QStringLiteral("1.1.1.1");
    bool chinaMode = prefs::backCNMode.defaultValue();
    QString chinaModeDns;
    bool ipv6 = prefs::ipv6.defaultValue();
    bool fakeIp = prefs::fakeIp.defaultValue();
    bool blockAds = prefs::blockAds.defaultValue();
    QString workingDir;
    QStringList disallowedProcesses;
    QStringList forcedProxyProcesses;
    QString bttProxyServer;

    bool operator==(const PatchSettings &) const = default;
};

// The client's fixed patches over a converted core configuration. Each changes the object in
// place; those the build cannot do without throw ConfigPatchError.
class OVConfigPatches {
public:
    static inline const QString kTunName = QStringLiteral("utun19827");
    // BitTorrent clients, routed through the "btt" group.
    static const QStringList &btProcessNames();

    // 1: the first inbound is named kTunName.
    static void addTunName(QJsonObject &config);
    // 2-4: the first DNS server tagged `tag` is rewritten for `address`; no such server, no change.
    static void replaceAddress(QJsonObject &config, const QString &tag, const QString &address);
    // One DNS server for one address in a form DnsServerAddress reads: "local", "dhcp://auto",
    // "dhcp://<link>" (its "interface"), "<type>://host[:port][/path]" or a plain address (UDP).
    // Keys other than the address's own (tag, detour) stay; an address the core cannot take
    // changes nothing.
    static void applyDnsAddress(QJsonObject &server, const QString &address);
    // Every DNS server given by host name and without a detour gets a "domain_resolver": the core
    // refuses it otherwise. The resolver is a server that needs none (type "local" or an address),
    // one without a detour first; a "local" server is added when there is none.
    static void addDomainResolvers(QJsonObject &config);
    // 5: the DNS strategy and the tun addresses follow IPv6.
    static void editIpv6Config(bool ipv6, QJsonObject &config);
    // 6: without fake IP the first DNS rule, the one that serves it, goes.
    static void editEnableFakeIpConfig(bool fakeIp, QJsonObject &config);
    // 7: the ad-block rule goes first of all route rules, its rule set first of the rule sets.
    static void addAdblockRule(QJsonObject &config);
    // 8: every rule-set path "./x" becomes `workingDir` + "/x".
    static void updateRuleSetPath(QJsonObject &config, const QString &workingDir);
    // 9: BitTorrent clients to "btt", right after the first private-address rule.
    static void addBtProcessRule(QJsonObject &config);
    // 10, 11: `processes` to `outbound` at the same place, ahead of what is there.
    static void addProcessRule(QJsonObject &config, const QStringList &processes, const QString &outbound);
    // 12: the first "proxy-btt" outbound's server and, when `server` names one, its port.
    static void replaceBttProxyAddress(QJsonObject &config, const QString &server);

    // Patches 2 to 12 in their order. 9 to 12 skip themselves on a configuration they do not fit.
    static void applyAfterConversion(QJsonObject &config, const PatchSettings &settings);

    // Binds the controller to the loopback address (keeping its port) and gives it `secret`.
    // Nothing changes without "experimental" → "clash_api".
    static void secureController(QJsonObject &config, const QString &secret);
    // A fresh random controller secret.
    static QString newControllerSecret();
};

}  // namespace ov
