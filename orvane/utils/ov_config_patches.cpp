/*
 * Edits a core configuration held as a JSON object so that it fits this client's settings. The
 * JSON getters return copies, so a patch takes out a section, changes the copy and inserts it back
 * level by level; an edit that is not inserted back is lost. applyAfterConversion() runs most of
 * the patches in a fixed order, because later ones work on what earlier ones wrote. Patches read
 * strictly through objectAt() and listAt() throw ConfigPatchError on a missing section, while
 * others quietly leave the configuration alone. Naming the tun and securing the controller are
 * separate calls.
 */
#include "orvane/utils/ov_config_patches.h"

#include <QRandomGenerator>

#include "orvane/utils/dns_server_address.h"

namespace ov {

namespace {

// Keys and values of the core's configuration format; they must match its spelling exactly.
const QString kInbounds = QStringLiteral("inbounds");
const QString kDns = QStringLiteral("dns");
const QString kServers = QStringLiteral("servers");
const QString kRules = QStringLiteral("rules");
const QString kRoute = QStringLiteral("route");
const QString kRuleSet = QStringLiteral("rule_set");
const QString kOutbounds = QStringLiteral("outbounds");
const QString kTag = QStringLiteral("tag");
const QString kType = QStringLiteral("type");
const QString kServer = QStringLiteral("server");
const QString kServerPort = QStringLiteral("server_port");
const QString kPath = QStringLiteral("path");
const QString kDetour = QStringLiteral("detour");
const QString kDirect = QStringLiteral("direct");
const QString kDefaultDohPath = QStringLiteral("/dns-query");
const QString kInterface = QStringLiteral("interface");
const QString kDomainResolver = QStringLiteral("domain_resolver");
// Added only when a configuration has no server that could resolve the others' names.
const QString kSystemResolver = QStringLiteral("system-resolver");

// A missing key reads as an undefined value, so it throws just like one of the wrong type. `where`
// only names the place in the error text. The result is a copy that the caller must insert back.
QJsonObject objectAt(const QJsonObject &parent, const QString &key, const QString &where) {
    const QJsonValue value = parent.value(key);
    if (!value.isObject()) throw ConfigPatchError(where + QStringLiteral(" is not an object"));
    return value.toObject();
}

QJsonArray listAt(const QJsonObject &parent, const QString &key, const QString &where) {
    const QJsonValue value = parent.value(key);
    if (!value.isArray()) throw ConfigPatchError(where + QStringLiteral(" is not a list"));
    return value.toArray();
}

// Index right after the first route rule that is an object with "ip_is_private" true; 0 without.
qsizetype afterFirstPrivateRule(const QJsonArray &rules) {
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonValue rule = rules.at(i);
        // Only a boolean true matches; a missing key, false or the text "true" does not. With the
        // private rule at index 2 the result is 3, the position just behind it.
        if (rule.isObject() && rule.toObject().value(QStringLiteral("ip_is_private")) == QJsonValue(true)) return i + 1;
    }
    return 0;
}

// Splits "host:port", "[v6]:port", "host" or a bare IPv6 address; port 0 when none is given.
void splitHostPort(const QString &text, QString *host, int *port) {
    *port = 0;
    *host = text;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Without a closing bracket the whole text stays the host and the port stays 0.
        if (close < 0) return;
        *host = text.mid(1, close - 1);
        // "[::1]:443" gives host "::1" and port text "443"; anything else behind the bracket is
        // dropped.
        if (text.mid(close + 1).startsWith(QLatin1Char(':'))) portText = text.mid(close + 2);
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means "host:port". A bare IPv6 address has at least two, so it skips
        // both branches and stays whole.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        *host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    // An empty port text fails the conversion and keeps port 0, so "host:" gives just "host".
    // "host:70000" is out of range, so the host becomes the full text again and the caller's host
    // check gets to judge it.
    bool ok = false;
    const int value = portText.toInt(&ok);
    if (ok && value > 0 && value <= 65535) *port = value;
    else if (!portText.isEmpty()) *host = text;  // not a port: leave the text as it was
}

}  // namespace

const QStringList &OVConfigPatches::btProcessNames() {
    // Built once on first use and shared; the names go into the rule exactly as written here.
    static const QStringList names = {
        QStringLiteral("qbittorrent"), QStringLiteral("Transmission"), QStringLiteral("transmission-daemon"),
        QStringLiteral("Deluge"),      QStringLiteral("deluged"),      QStringLiteral("Folx"),
        QStringLiteral("Vuze"),        QStringLiteral("BitTorrent"),   QStringLiteral("uTorrent"),
        QStringLiteral("Tixati"),      QStringLiteral("tixati"),       QStringLiteral("WebTorrent"),
        QStringLiteral("Thunder")};
    return names;
}

// Only the first inbound is renamed, so the tun has to be first in the list. The checks come
// before the write, so a throw leaves the configuration unchanged.
void OVConfigPatches::addTunName(QJsonObject &config) {
    QJsonArray inbounds = listAt(config, kInbounds, kInbounds);
    if (inbounds.isEmpty()) throw ConfigPatchError(QStringLiteral("inbounds is empty"));
    if (!inbounds.at(0).isObject()) throw ConfigPatchError(QStringLiteral("inbounds[0] is not an object"));
    QJsonObject tun = inbounds.at(0).toObject();
    tun.insert(QStringLiteral("interface_name"), kTunName);
    inbounds.replace(0, tun);
    config.insert(kInbounds, inbounds);
}

void OVConfigPatches::replaceAddress(QJsonObject &config, const QString &tag, const QString &address) {
    QJsonObject dns = objectAt(config, kDns, kDns);
    QJsonArray servers = listAt(dns, kServers, QStringLiteral("dns.servers"));
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // An entry that is not an object reads as an empty one, has no tag and is passed over.
        QJsonObject server = servers.at(i).toObject();
        if (server.value(kTag) != QJsonValue(tag)) continue;
        applyDnsAddress(server, address);
        servers.replace(i, server);
        dns.insert(kServers, servers);
        config.insert(kDns, dns);
        // Only the first server with the tag is rewritten; later ones with the same tag stay.
        return;
    }
}

void OVConfigPatches::applyDnsAddress(QJsonObject &server, const QString &address) {
    const std::optional<DnsServerAddress> parsed = DnsServerAddress::parse(address);
    // An address the core cannot take (the account's, unchecked) leaves the server as it was.
    if (!parsed) return;
    // The old single-text "address" gives way to separate keys. An address parsed as type "https",
    // host "h", port 8443 and path "/q" ends up as "type", "server", "server_port" and "path".
    server.remove(QStringLiteral("address"));
    // The previous address's own parts never outlive it.
    server.remove(kServer);
    server.remove(kServerPort);
    server.remove(kPath);
    server.remove(kInterface);
    server.insert(kType, parsed->type);
    if (parsed->type == QLatin1String("dhcp")) {
        // No named link means no "interface" key. The detour is set to "direct" here even if the
        // server had another one.
        if (!parsed->interface.isEmpty()) server.insert(kInterface, parsed->interface);
        server.insert(kDetour, kDirect);
        return;
    }
    // The "local" type takes no server, port or path, so the removals above already finish the
    // job.
    if (parsed->type == QLatin1String("local")) return;
    server.insert(kServer, parsed->host);
    // Port 0 stands for none given, and the key then stays out.
    if (parsed->port) server.insert(kServerPort, parsed->port);
    const bool hasPath = parsed->type == QLatin1String("https") || parsed->type == QLatin1String("h3");
    // The default path is left out too, and types other than "https" and "h3" never get one.
    if (hasPath && !parsed->path.isEmpty() && parsed->path != kDefaultDohPath) server.insert(kPath, parsed->path);
}

void OVConfigPatches::addDomainResolvers(QJsonObject &config) {
    QJsonObject dns = objectAt(config, kDns, kDns);
    QJsonArray servers = listAt(dns, kServers, QStringLiteral("dns.servers"));
    // A server without a text in "server", such as type "local", has no name to resolve. One that
    // already has a "domain_resolver" is skipped, so that choice is kept.
    auto needsResolver = [](const QJsonObject &server) {
        const QJsonValue host = server.value(kServer);
        return host.isString() && !DnsServerAddress::isIpAddress(host.toString()) && !server.contains(kDetour) &&
               !server.contains(kDomainResolver);
    };
    // A resolver that needs none itself: the system's, or a server given by address; one that
    // reaches its server directly before one that goes through a detour.
    auto resolverFor = [&servers](const QJsonObject &server) {
        QString viaDetour;
        for (const QJsonValue &value : servers) {
            const QJsonObject candidate = value.toObject();
            const QString tag = candidate.value(kTag).toString();
            const QString type = candidate.value(kType).toString();
            // A resolver is referred to by its tag, so an untagged server cannot serve, and a
            // server must not be set to resolve its own name.
            if (tag.isEmpty() || tag == server.value(kTag).toString()) continue;
            const bool byAddress = DnsServerAddress::isIpAddress(candidate.value(kServer).toString());
            if (type != QLatin1String("local") && !byAddress) continue;
            // The first candidate without a detour wins at once. With B by address through a
            // detour and C by address without one, the answer is C even though B comes first; B is
            // used only when there is no C.
            if (!candidate.contains(kDetour)) return tag;
            if (viaDetour.isEmpty()) viaDetour = tag;
        }
        return viaDetour;
    };
    bool changed = false;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QJsonObject server = servers.at(i).toObject();
        if (!needsResolver(server)) continue;
        QString resolver = resolverFor(server);
        if (resolver.isEmpty()) {
            resolver = kSystemResolver;
            // Appending keeps the earlier indexes valid for the replace below. resolverFor() sees
            // the list by reference, so the next server given by name finds this entry and no
            // second one is added. The loop reaches the entry as well and skips it, as it has no
            // "server".
            servers.append(QJsonObject{{kType, QStringLiteral("local")}, {kTag, resolver}});
        }
        server.insert(kDomainResolver, resolver);
        servers.replace(i, server);
        changed = true;
    }
    if (!changed) return;
    dns.insert(kServers, servers);
    config.insert(kDns, dns);
}

void OVConfigPatches::editIpv6Config(bool ipv6, QJsonObject &config) {
    QJsonObject dns = objectAt(config, kDns, kDns);
    // IPv6 on still prefers IPv4 answers; off asks for IPv4 only.
    dns.insert(QStringLiteral("strategy"), ipv6 ? QStringLiteral("prefer_ipv4") : QStringLiteral("ipv4_only"));
    config.insert(kDns, dns);
    QJsonArray inbounds = listAt(config, kInbounds, kInbounds);
    // An empty list or a first entry that is not an object skips just the tun part; the DNS
    // strategy is already stored by then.
    if (inbounds.isEmpty() || !inbounds.at(0).isObject()) return;
    QJsonObject tun = inbounds.at(0).toObject();
    QJsonArray addresses{QStringLiteral("172.19.0.1/30")};
    if (ipv6) addresses.append(QStringLiteral("fdfe:dcba:9876::1/126"));
    // The whole list is replaced, so switching IPv6 off also drops an IPv6 address that was there.
    tun.insert(QStringLiteral("address"), addresses);
    inbounds.replace(0, tun);
    config.insert(kInbounds, inbounds);
}

void OVConfigPatches::editEnableFakeIpConfig(bool fakeIp, QJsonObject &config) {
    if (fakeIp) return;
    QJsonObject dns = objectAt(config, kDns, kDns);
    QJsonArray rules = listAt(dns, kRules, QStringLiteral("dns.rules"));
    if (rules.isEmpty()) throw ConfigPatchError(QStringLiteral("dns.rules is empty"));
    // The rule goes by position, not by content, so the fake-IP rule must be first and this may
    // run only once per configuration.
    rules.removeFirst();
    dns.insert(kRules, rules);
    config.insert(kDns, dns);
}

void OVConfigPatches::addAdblockRule(QJsonObject &config) {
    QJsonObject route = objectAt(config, kRoute, kRoute);
    QJsonArray rules = listAt(route, kRules, QStringLiteral("route.rules"));
    QJsonArray ruleSets = listAt(route, kRuleSet, QStringLiteral("route.rule_set"));
    // The rule finds its set through the tag "adblock", so the two entries must keep the same
    // name. The outbound "block" has to be defined by the configuration itself.
    rules.prepend(QJsonObject{{kRuleSet, QJsonArray{QStringLiteral("adblock")}}, {QStringLiteral("outbound"), QStringLiteral("block")}});
    ruleSets.prepend(QJsonObject{{kType, QStringLiteral("local")},
                                 {kTag, QStringLiteral("adblock")},
                                 {QStringLiteral("format"), QStringLiteral("binary")},
                                 {kPath, QStringLiteral("./ruleset/adblocksingbox.srs")}});
    route.insert(kRules, rules);
    route.insert(kRuleSet, ruleSets);
    config.insert(kRoute, route);
}

void OVConfigPatches::updateRuleSetPath(QJsonObject &config, const QString &workingDir) {
    QJsonObject route = objectAt(config, kRoute, kRoute);
    QJsonArray ruleSets = listAt(route, kRuleSet, QStringLiteral("route.rule_set"));
    for (qsizetype i = 0; i < ruleSets.size(); ++i) {
        const QString where = QStringLiteral("route.rule_set[%1]").arg(i);
        if (!ruleSets.at(i).isObject()) throw ConfigPatchError(where + QStringLiteral(" is not an object"));
        QJsonObject set = ruleSets.at(i).toObject();
        const QJsonValue path = set.value(kPath);
        if (!path.isString()) throw ConfigPatchError(where + QStringLiteral(".path is not a text"));
        // Drops the leading dot and keeps the slash: "./ruleset/a.srs" under "/w" becomes
        // "/w/ruleset/a.srs". The working directory therefore comes without a closing slash, and a
        // second run would spoil the paths.
        set.insert(kPath, workingDir + path.toString().mid(1));
        ruleSets.replace(i, set);
    }
    // Written back only after the loop, so one bad entry throws before any path in the
    // configuration has changed.
    route.insert(kRuleSet, ruleSets);
    config.insert(kRoute, route);
}

void OVConfigPatches::addBtProcessRule(QJsonObject &config) { addProcessRule(config, btProcessNames(), QStringLiteral("btt")); }

void OVConfigPatches::addProcessRule(QJsonObject &config, const QStringList &processes, const QString &outbound) {
    QJsonObject route = objectAt(config, kRoute, kRoute);
    QJsonArray rules = listAt(route, kRules, QStringLiteral("route.rules"));
    // Each call inserts at the same index, so the rule added last stands first. Without a
    // private-address rule the index is 0, ahead of the ad-block rule too.
    rules.insert(afterFirstPrivateRule(rules),
                 QJsonObject{{QStringLiteral("process_name"), QJsonArray::fromStringList(processes)},
                             {QStringLiteral("outbound"), outbound}});
    route.insert(kRules, rules);
    config.insert(kRoute, route);
}

void OVConfigPatches::replaceBttProxyAddress(QJsonObject &config, const QString &server) {
    // Read leniently: missing outbounds give an empty list, and nothing is changed.
    QJsonArray outbounds = config.value(kOutbounds).toArray();
    // Behind every node outbound: the tag is compared without making a value for each.
    const QJsonValue bttTag(QStringLiteral("proxy-btt"));
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        QJsonObject outbound = outbounds.at(i).toObject();
        if (outbound.value(kTag) != bttTag) continue;
        // The account gives "host" or "host:port"; a server the core cannot dial keeps the
        // template's.
        QString host;
        int port = 0;
        splitHostPort(server, &host, &port);
        if (!DnsServerAddress::isIpAddress(host) && !DnsServerAddress::isHostName(host)) return;
        outbound.insert(kServer, host);
        // Without a port in `server`, the template's port stays.
        if (port) outbound.insert(kServerPort, port);
        outbounds.replace(i, outbound);
        config.insert(kOutbounds, outbounds);
        return;
    }
}

void OVConfigPatches::applyAfterConversion(QJsonObject &config, const PatchSettings &settings) {
    // The order matters from here on. In China mode "local" is written twice: the second address
    // wins if it can be parsed, otherwise the first one stays.
    replaceAddress(config, QStringLiteral("local"), settings.localDns);
    replaceAddress(config, QStringLiteral("google"), settings.remoteDns);
    if (settings.chinaMode) replaceAddress(config, QStringLiteral("local"), settings.chinaModeDns);
    // Comes after the address changes, since they decide which servers are given by host name.
    addDomainResolvers(config);
    editIpv6Config(settings.ipv6, config);
    editEnableFakeIpConfig(settings.fakeIp, config);
    if (settings.blockAds) addAdblockRule(config);
    // Comes after the ad-block patch, whose rule set is also added with a "./" path and needs the
    // rewrite.
    updateRuleSetPath(config, settings.workingDir);
    // The process rules and the BitTorrent server are extras: a configuration they do not fit
    // still runs without them.
    auto optional = [&config](auto patch) {
        // addProcessRule() writes to the configuration only as its last step, so a swallowed error
        // leaves no half-made change. Other exceptions still get out.
        try {
            patch();
        } catch (const ConfigPatchError &) {
        }
    };
    optional([&] { addBtProcessRule(config); });
    if (!settings.disallowedProcesses.isEmpty())
        optional([&] { addProcessRule(config, settings.disallowedProcesses, kDirect); });
    // Added last, so these rules stand first: proxy, then direct, then BitTorrent. A process in
    // both lists meets the proxy rule first.
    if (!settings.forcedProxyProcesses.isEmpty())
        optional([&] { addProcessRule(config, settings.forcedProxyProcesses, QStringLiteral("proxy")); });
    replaceBttProxyAddress(config, settings.bttProxyServer);
}

void OVConfigPatches::secureController(QJsonObject &config, const QString &secret) {
    const QString kExperimental = QStringLiteral("experimental");
    const QString kClashApi = QStringLiteral("clash_api");
    const QString kController = QStringLiteral("external_controller");
    QJsonObject experimental = config.value(kExperimental).toObject();
    if (!experimental.value(kClashApi).isObject()) return;
    QJsonObject api = experimental.value(kClashApi).toObject();
    const QJsonValue controller = api.value(kController);
    if (controller.isString()) {
        QString text = controller.toString();
        const qsizetype scheme = text.indexOf(QLatin1String("://"));
        if (scheme >= 0) text = text.mid(scheme + 3);
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon >= 0 ? text.mid(colon + 1).toInt(&ok) : 0;
        if (ok && port > 0 && port <= 65535) api.insert(kController, QStringLiteral("127.0.0.1:%1").arg(port));
    }
    api.insert(QStringLiteral("secret"), secret);
    experimental.insert(kClashApi, api);
    config.insert(kExperimental, experimental);
}

QString OVConfigPatches::newControllerSecret() {
    quint32 words[8];
    // The system generator draws on the operating system's random source. Eight 32-bit words make
    // 32 bytes, or 64 hex digits.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

}  // namespace ov
