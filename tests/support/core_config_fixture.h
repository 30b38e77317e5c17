/*
 * Builds a complete core configuration as a JSON object in memory, so a test needs no file of its
 * own except for an optional rule set. The caller chooses the controller's port and secret and the
 * port that every server entry points to. Groups, rules and rule sets refer to each other by tag,
 * so a tag that is renamed or added must have its matching entry in the same object. toJson() then
 * turns the object into bytes.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace ov::test {

// A configuration with everything the core stand-in checks: a tun inbound, the client's selector
// groups and members, one node reaching 127.0.0.1:<nodePort>, route, dns and the controller.
// `ruleSetPath` (a file that exists) adds a local rule set and a rule using it.
inline QJsonObject coreConfig(quint16 controllerPort, quint16 nodePort, const QString &secret,
                              const QString &ruleSetPath = {}) {
    const QString node = QStringLiteral("[jp] 127.0.0.1:%1").arg(nodePort);
    auto group = [](const QString &tag, const QStringList &members) {
        return QJsonObject{{"type", "selector"}, {"tag", tag}, {"outbounds", QJsonArray::fromStringList(members)}};
    };
    // Every server entry gets the same address and port, whatever its type or tag, so one local
    // listener stands behind all of them.
    auto server = [nodePort](const QString &type, const QString &tag) {
        return QJsonObject{{"type", type}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", nodePort}};
    };
    QJsonArray rules{QJsonObject{{"ip_is_private", true}, {"outbound", "direct"}}};
    QJsonArray ruleSets;
    // The rule and its set are added together or not at all, since the rule names the set by the
    // tag "adblock". An empty path leaves the list of rule sets empty and the private-address rule
    // alone.
    if (!ruleSetPath.isEmpty()) {
        rules.append(QJsonObject{{"rule_set", QJsonArray{"adblock"}}, {"outbound", "block"}});
        ruleSets.append(QJsonObject{{"type", "local"}, {"tag", "adblock"}, {"format", "binary"}, {"path", ruleSetPath}});
    }
    return QJsonObject{
        {"inbounds", QJsonArray{QJsonObject{{"type", "tun"},
                                            {"tag", "tun-in"},
                                            {"interface_name", "utun19827"},
                                            {"address", QJsonArray{"172.19.0.1/30"}}}}},
        {"outbounds",
         QJsonArray{group("proxy", {"proxy-select", "proxy-auto", "proxy-auto-g"}),
                    group("proxy-select", {node}),
                    group("proxy-auto", {node}),
                    group("proxy-auto-g", {"ap-1", "eu-1"}),
                    group("btt", {"proxy-btt", "direct"}),
                    group("cn3", {"proxy", "cnb", "direct"}),
                    group("detour", {"iplc", "proxy-auto-g", "direct"}),
                    group("iplc", {node}),
                    server("vless", node),
                    server("vless", "ap-1"),
                    server("vless", "eu-1"),
                    server("socks", "proxy-btt"),
                    server("vless", "cnb"),
                    QJsonObject{{"type", "direct"}, {"tag", "direct"}},
                    QJsonObject{{"type", "block"}, {"tag", "block"}}}},
        {"route", QJsonObject{{"rules", rules}, {"rule_set", ruleSets}}},
        {"dns", QJsonObject{{"servers", QJsonArray{QJsonObject{{"tag", "local"}, {"type", "udp"}, {"server", "223.5.5.5"}}}},
                            {"rules", QJsonArray()}}},
        {"experimental",
         QJsonObject{{"clash_api", QJsonObject{{"external_controller", QStringLiteral("127.0.0.1:%1").arg(controllerPort)},
                                               {"secret", secret}}}}},
    };
}

// The compact form has no indentation or line breaks.
inline QByteArray toJson(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace ov::test
