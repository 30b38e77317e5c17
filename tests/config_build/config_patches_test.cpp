/*
 * Runs the single steps that finish a converted configuration, on small JSON documents or on the
 * shipped template, and compares the JSON that results. The OVConfigPatches steps change the
 * object they are handed, and applyAfterConversion runs a set of them as PatchSettings directs.
 * The OVUser merges instead take a rule array and return a new one. Rule positions matter
 * throughout, so many checks read fixed indexes next to an anchor rule. Where a required part is
 * missing or malformed the steps throw ConfigPatchError, while optional extras leave the
 * configuration alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/ov_config_patches.h"
#include "orvane/utils/ov_singbox_conversion.h"
#include "tests/config_build/build_fixture.h"

using ov::ConfigPatchError;
using ov::OVConfigPatches;
using ov::OVUser;
using ov::PatchSettings;
using ov::test::parse;

namespace {

// Our plain template as the script hands it back before the patches.
QJsonObject plainTemplate() {
    // The file is read anew on each call, so a test can damage its copy freely. An unreadable file
    // is reported here, but the caller still goes on with an empty object.
    QFile file(QStringLiteral(OV_SOURCE_DIR "/orvane/assets/sbin/template.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Qt's JSON values are copies, so changing the returned array does not touch the configuration; a
// test that wants a change has to write the section back.
QJsonArray routeRules(const QJsonObject &c) { return c["route"].toObject()["rules"].toArray(); }
QJsonArray dnsRules(const QJsonObject &c) { return c["dns"].toObject()["rules"].toArray(); }

// Returns the first match, or an empty object when no server has the tag, so that a check on its
// fields fails instead of crashing.
QJsonObject serverTagged(const QJsonObject &c, const QString &tag) {
    for (const QJsonValue &s : c["dns"].toObject()["servers"].toArray())
        if (s.toObject()["tag"] == tag) return s.toObject();
    return {};
}

}  // namespace

TEST(ConfigPatches, DnsAddressesKeepTheirPathAndPort) {
    struct Case {
        const char *address;
        const char *expected;  // the rewritten server; "tag" and "detour" always stay
    };
    // A bare address means UDP, "/dns-query" is dropped as a path, and a port appears only if
    // given. The DHCP forms also turn the detour from "proxy" to "direct".
    const Case cases[] = {
        {"local", R"({"tag":"t","detour":"proxy","type":"local"})"},
        {"223.5.5.5", R"({"tag":"t","detour":"proxy","type":"udp","server":"223.5.5.5"})"},
        {"223.5.5.5:5353", R"({"tag":"t","detour":"proxy","type":"udp","server":"223.5.5.5","server_port":5353})"},
        {"tls://223.5.5.5", R"({"tag":"t","detour":"proxy","type":"tls","server":"223.5.5.5"})"},
        {"tls://1.1.1.1:853", R"({"tag":"t","detour":"proxy","type":"tls","server":"1.1.1.1","server_port":853})"},
        {"https://dns.example/dns-query", R"({"tag":"t","detour":"proxy","type":"https","server":"dns.example"})"},
        {"https://dns.example/custom/query", R"({"tag":"t","detour":"proxy","type":"https","server":"dns.example","path":"/custom/query"})"},
        {"https://[2606:4700::1111]:8443/dns-query",
         R"({"tag":"t","detour":"proxy","type":"https","server":"2606:4700::1111","server_port":8443})"},
        {"quic://dns.example", R"({"tag":"t","detour":"proxy","type":"quic","server":"dns.example"})"},
        {"dhcp://auto", R"({"tag":"t","detour":"direct","type":"dhcp"})"},
        {"dhcp://eth0", R"({"tag":"t","detour":"direct","type":"dhcp","interface":"eth0"})"},
        // An address the core cannot take leaves the server as it was.
        {"foo://1.2.3.4", R"({"tag":"t","detour":"proxy","type":"https","server":"old","server_port":99,"path":"/old","address":"x"})"},
        {"999.1.1.1", R"({"tag":"t","detour":"proxy","type":"https","server":"old","server_port":99,"path":"/old","address":"x"})"},
    };
    for (const Case &c : cases) {
        // The previous address's parts must not survive the new one.
        QJsonObject server = parse(R"({"tag":"t","detour":"proxy","type":"https","server":"old","server_port":99,"path":"/old","address":"x"})");
        OVConfigPatches::applyDnsAddress(server, QString::fromUtf8(c.address));
        EXPECT_EQ(server, parse(c.expected)) << c.address << " gave " << QJsonDocument(server).toJson(QJsonDocument::Compact).constData();
    }
}

// A server given by name and without a detour gets a resolver that needs none itself.
TEST(ConfigPatches, NamedDnsServersGetAResolverThatNeedsNone) {
    struct Case {
        const char *servers;
        const char *resolver;  // of the first server; null: none added
        int count;             // servers afterwards
    };
    // The order of preference shows in the rows: "b", given by IP without a detour, wins although
    // the proxied "p" stands before it; a "local" server comes next, with fakeip passed over; "p"
    // serves only when nothing else can. If every server is named, a new one is added. A named
    // server with a detour, or one given by an IPv6 literal, gets no resolver.
    const Case cases[] = {
        {R"([{"tag":"n","type":"https","server":"dns.example"},{"tag":"p","type":"udp","server":"1.1.1.1","detour":"proxy"},
             {"tag":"b","type":"udp","server":"223.5.5.5"}])", "b", 3},
        {R"([{"tag":"n","type":"https","server":"dns.example"},{"tag":"f","type":"fakeip"},{"tag":"s","type":"local"}])", "s", 3},
        {R"([{"tag":"n","type":"https","server":"dns.example"},{"tag":"p","type":"udp","server":"1.1.1.1","detour":"proxy"}])", "p", 2},
        {R"([{"tag":"n","type":"tls","server":"dns.example"},{"tag":"m","type":"tls","server":"other.example"}])", "system-resolver", 3},
        {R"([{"tag":"n","type":"https","server":"dns.example","detour":"proxy"},{"tag":"b","type":"udp","server":"223.5.5.5"}])", nullptr, 2},
        {R"([{"tag":"n","type":"https","server":"2606:4700::1111"},{"tag":"b","type":"udp","server":"223.5.5.5"}])", nullptr, 2},
    };
    for (const Case &c : cases) {
        QJsonObject config{{"dns", QJsonObject{{"servers", QJsonDocument::fromJson(c.servers).array()}}}};
        OVConfigPatches::addDomainResolvers(config);
        const QJsonArray servers = config["dns"].toObject()["servers"].toArray();
        // The count grows only in the row where both servers are named, from 2 to 3; elsewhere an
        // existing server is reused.
        EXPECT_EQ(servers.size(), c.count) << c.servers;
        const QJsonValue resolver = servers.at(0).toObject().value("domain_resolver");
        if (c.resolver) {
            EXPECT_EQ(resolver, c.resolver) << c.servers;
        } else {
            // Undefined means the key is absent, which is stricter than an empty or null resolver.
            EXPECT_TRUE(resolver.isUndefined()) << c.servers;
        }
        if (c.resolver && QByteArray(c.resolver) == "system-resolver") {
            // The added resolver goes to the end, so servers already in the list keep their
            // positions.
            EXPECT_EQ(servers.last().toObject(), parse(R"({"type":"local","tag":"system-resolver"})"));
        }
    }
}

TEST(ConfigPatches, DnsSelectionDefaultsChinaModeAndMissingTags) {
    QJsonObject config = plainTemplate();
    PatchSettings settings;  // nothing selected: the defaults
    settings.workingDir = QStringLiteral("/w");
    OVConfigPatches::applyAfterConversion(config, settings);
    EXPECT_EQ(serverTagged(config, "local")["server"], "223.5.5.5");
    EXPECT_EQ(serverTagged(config, "local")["type"], "udp");
    EXPECT_EQ(serverTagged(config, "google")["server"], "1.1.1.1");
    EXPECT_EQ(serverTagged(config, "google")["detour"], "proxy");

    config = plainTemplate();
    settings.localDns = QStringLiteral("https://doh.example/q");
    settings.chinaMode = true;
    settings.chinaModeDns = QStringLiteral("119.29.29.29");
    OVConfigPatches::applyAfterConversion(config, settings);
    EXPECT_EQ(serverTagged(config, "local"), parse(R"({"tag":"local","type":"udp","server":"119.29.29.29"})"));

    // Only the first server with the tag changes; an unknown tag changes nothing.
    QJsonObject two = parse(R"({"dns":{"servers":[{"tag":"local","type":"udp","server":"a"},{"tag":"local","type":"udp","server":"b"}]}})");
    // The first call turns "a" into "c" and must leave "b" alone; the second finds no server
    // tagged "none" and must not add one.
    OVConfigPatches::replaceAddress(two, "local", "c");
    OVConfigPatches::replaceAddress(two, "none", "d");
    EXPECT_EQ(two["dns"].toObject()["servers"].toArray().at(1).toObject()["server"], "b");
    EXPECT_EQ(two["dns"].toObject()["servers"].toArray().at(0).toObject()["server"], "c");
}

TEST(ConfigPatches, TunIpv6AndFakeIp) {
    struct Case {
        bool ipv6;
        bool fakeIp;
        const char *strategy;
        QJsonArray addresses;
        int dnsRules;
    };
    // Counted from the template instead of written as a number, so adding a DNS rule to the
    // template does not break the test.
    const int templateRules = int(dnsRules(plainTemplate()).size());
    // Without IPv6 the tun keeps its IPv4 address alone and DNS asks for IPv4 only; with it the
    // IPv6 address follows the IPv4 one. Turning fake IP off costs exactly one DNS rule.
    const Case cases[] = {
        {false, false, "ipv4_only", QJsonArray{"172.19.0.1/30"}, templateRules - 1},
        {true, true, "prefer_ipv4", QJsonArray{"172.19.0.1/30", "fdfe:dcba:9876::1/126"}, templateRules},
    };
    for (const Case &c : cases) {
        QJsonObject config = plainTemplate();
        // The name is set before the other patches run, so the check below also shows that they
        // keep it when they rewrite the tun's addresses.
        OVConfigPatches::addTunName(config);
        PatchSettings settings;
        settings.ipv6 = c.ipv6;
        settings.fakeIp = c.fakeIp;
        OVConfigPatches::applyAfterConversion(config, settings);
        const QJsonObject tun = config["inbounds"].toArray().at(0).toObject();
        EXPECT_EQ(tun["interface_name"], "utun19827");
        EXPECT_EQ(tun["address"].toArray(), c.addresses);
        EXPECT_EQ(config["dns"].toObject()["strategy"], c.strategy);
        ASSERT_EQ(dnsRules(config).size(), c.dnsRules);
        if (!c.fakeIp) {
            EXPECT_NE(dnsRules(config).at(0).toObject()["server"], "fakeip");  // the fake-IP rule went
        }
    }
}

TEST(ConfigPatches, AdBlockRuleSetPathsAndProcessRules) {
    QJsonObject config = plainTemplate();
    PatchSettings settings;
    settings.blockAds = true;
    settings.workingDir = QStringLiteral("/home/u/.corvantis/Working");
    // The three process groups are given together to pin their order relative to each other, not
    // just their presence.
    settings.disallowedProcesses = {"curl"};
    settings.forcedProxyProcesses = {"telegram", "signal"};
    settings.bttProxyServer = QStringLiteral("bt.example");
    OVConfigPatches::applyAfterConversion(config, settings);

    const QJsonArray rules = routeRules(config);
    // Route rules are tried in order, so the ad block has to come first; behind a proxy or direct
    // rule, an ad host matched there would get through.
    EXPECT_EQ(rules.at(0).toObject(), parse(R"({"rule_set":["adblock"],"outbound":"block"})"));
    const QJsonArray sets = config["route"].toObject()["rule_set"].toArray();
    // The working directory is put in front of each rule set's path. The loop after this holds for
    // the sets the template may gain later.
    EXPECT_EQ(sets.at(0).toObject()["path"], "/home/u/.corvantis/Working/ruleset/adblocksingbox.srs");
    for (const QJsonValue &set : sets) EXPECT_TRUE(set.toObject()["path"].toString().startsWith("/home/u/.corvantis/Working/ruleset/"));

    // This keeps the last private rule, while insertion follows the first, as the next test shows.
    // The two agree as long as the template has one such rule.
    qsizetype privateRule = -1;
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (rules.at(i).toObject()["ip_is_private"] == true) privateRule = i;
    // Without this stop, an index of -1 would make the checks below read from the top of the list.
    ASSERT_GE(privateRule, 0);
    // Forced processes stand before the direct ones, and the BitTorrent rule comes last. Since the
    // first match decides, a process in both lists goes through the proxy.
    EXPECT_EQ(rules.at(privateRule + 1).toObject(), parse(R"({"process_name":["telegram","signal"],"outbound":"proxy"})"));
    EXPECT_EQ(rules.at(privateRule + 2).toObject(), parse(R"({"process_name":["curl"],"outbound":"direct"})"));
    EXPECT_EQ(rules.at(privateRule + 3).toObject()["outbound"], "btt");
    // Pins the length of the built-in process list, so a name added or removed there needs this
    // number changed as well.
    EXPECT_EQ(rules.at(privateRule + 3).toObject()["process_name"].toArray().size(), 13);

    for (const QJsonValue &o : config["outbounds"].toArray())
        if (o.toObject()["tag"] == "proxy-btt") {
            EXPECT_EQ(o.toObject()["server"], "bt.example");
        }
}

TEST(ConfigPatches, ProcessRulesFollowTheFirstPrivateRuleWhateverItRoutes) {
    // The private rules stand at 1 and 2, and the first one routes to "block". The new rule has to
    // land at 2, between them, which shows that neither the outbound nor a later match moves the
    // anchor.
    QJsonObject config = parse(R"({"route":{"rules":[{"domain":["a"],"outbound":"proxy"},{"ip_is_private":true,"outbound":"block"},
                                  {"ip_is_private":true,"outbound":"direct"}]}})");
    OVConfigPatches::addBtProcessRule(config);
    EXPECT_EQ(routeRules(config).at(2).toObject()["outbound"], "btt");
    // Without a private rule at all the rule goes first.
    QJsonObject none = parse(R"({"route":{"rules":[{"domain":["a"],"outbound":"proxy"}]}})");
    OVConfigPatches::addBtProcessRule(none);
    EXPECT_EQ(routeRules(none).at(0).toObject()["outbound"], "btt");
}

TEST(ConfigPatches, WhatTheConversionCannotDoWithoutFailsIt) {
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> damage;
        bool fakeIp;
    };
    // Builds a function that deletes one key of one section. The section is a copy, so it has to
    // be stored back for the deletion to count.
    auto remove = [](const char *section, const char *key) {
        return [section, key](QJsonObject &c) {
            QJsonObject s = c[section].toObject();
            s.remove(key);
            c[section] = s;
        };
    };
    // Turning fake IP off removes a DNS rule, so missing and empty rules both fail there. The
    // other rows keep fake IP on, so that the failure comes from the damage they name and not from
    // that removal.
    const Case cases[] = {
        {"no dns servers", remove("dns", "servers"), true},
        {"no dns rules with fake IP off", remove("dns", "rules"), false},
        {"empty dns rules with fake IP off", [](QJsonObject &c) { QJsonObject d = c["dns"].toObject(); d["rules"] = QJsonArray(); c["dns"] = d; }, false},
        {"no route rule sets", remove("route", "rule_set"), true},
        {"a rule set without a text path",
         [](QJsonObject &c) { QJsonObject r = c["route"].toObject(); r["rule_set"] = QJsonArray{QJsonObject{{"tag", "x"}, {"path", 3}}}; c["route"] = r; }, true},
        {"no dns object", [](QJsonObject &c) { c.remove("dns"); }, true},
    };
    for (const Case &c : cases) {
        QJsonObject config = plainTemplate();
        c.damage(config);
        PatchSettings settings;
        settings.fakeIp = c.fakeIp;
        EXPECT_THROW(OVConfigPatches::applyAfterConversion(config, settings), ConfigPatchError) << c.name;
    }
    // An empty list, no list at all, and a first entry that is not an object: none of them has a
    // tun to name.
    for (const char *inbounds : {R"({"inbounds":[]})", R"({})", R"({"inbounds":[3]})"}) {
        QJsonObject config = parse(inbounds);
        EXPECT_THROW(OVConfigPatches::addTunName(config), ConfigPatchError) << inbounds;
    }
    // The extras skip themselves: no route rules for the process rules, no "proxy-btt".
    QJsonObject bare = plainTemplate();
    // Only the route's rules are emptied; its rule sets and the DNS section stay, because those
    // are required and would throw.
    QJsonObject route = bare["route"].toObject();
    route["rules"] = QJsonArray();
    bare["route"] = route;
    bare["outbounds"] = QJsonArray();
    EXPECT_NO_THROW(OVConfigPatches::applyAfterConversion(bare, PatchSettings()));
}

TEST(ConfigPatches, ControllerBoundToLoopbackWithAFreshSecret) {
    QJsonObject config = parse(R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:19090","secret":""}}})");
    // The secret is 64 characters long and made anew on each call, so two calls must differ.
    const QString secret = OVConfigPatches::newControllerSecret();
    EXPECT_EQ(secret.size(), 64);
    EXPECT_NE(secret, OVConfigPatches::newControllerSecret());
    OVConfigPatches::secureController(config, secret);
    const QJsonObject api = config["experimental"].toObject()["clash_api"].toObject();
    // Only the host part is replaced; the port 19090 is carried over, so a client that knows the
    // port still finds the controller on loopback.
    EXPECT_EQ(api["external_controller"], "127.0.0.1:19090");
    EXPECT_EQ(api["secret"], secret);
    // A configuration without a "clash_api" section must not gain one, as that would switch on a
    // controller nobody configured.
    QJsonObject without = parse(R"({"experimental":{}})");
    OVConfigPatches::secureController(without, secret);
    EXPECT_EQ(without, parse(R"({"experimental":{}})"));
}

TEST(ConfigConversion, ProtocolMappingAndWhiteSpace) {
    // Letter case does not matter ("new_tcp" and "NEW_TCP" both give "anytls"), and an empty
    // setting ends up as "vless".
    const std::pair<const char *, const char *> cases[] = {
        {"NEW_TCP", "anytls"}, {"new_tcp", "anytls"}, {"GRPC", "vlessGrpc"}, {"udp", "hy2"}, {"TCP", "vless"}, {"", "vless"}};
    for (const auto &[setting, sent] : cases) EXPECT_EQ(ov::OVSingboxConversion::mapProtocolToOutbound(setting), sent) << setting;
    // White space goes everywhere, even inside strings: the key "a b" becomes "ab". The
    // ideographic space U+3000 counts as white space too.
    EXPECT_EQ(ov::OVSingboxConversion::withoutWhiteSpace(QString::fromUtf8("{ \"a b\":\t[1,\n2]\u3000}")), "{\"ab\":[1,2]}");
}

TEST(ConfigMerge, DomainRulesMergeOnceBehindTheAnchor) {
    const QJsonArray route = parse(R"({"r":[{"domain_suffix":["t.example","a.example"],"outbound":"direct"},
        {"action":"sniff"},{"ip_is_private":true,"outbound":"direct"},{"rule_set":["x"],"outbound":"proxy"}]})")["r"].toArray();
    // The old rule's t and a are joined with the new a, b, b to give t, a, b. The old rule is
    // taken out and the merged one goes right behind the private rule, the anchor for route rules;
    // the last argument picks route or DNS rules.
    const QJsonArray merged = OVUser::modifyRules(route, {"a.example", "b.example", "b.example"}, false);
    // The rule that stood before the anchor now follows it, each domain once at its first place.
    EXPECT_EQ(merged, parse(R"({"r":[{"action":"sniff"},{"ip_is_private":true,"outbound":"direct"},
        {"domain_suffix":["t.example","a.example","b.example"],"outbound":"direct"},{"rule_set":["x"],"outbound":"proxy"}]})")["r"].toArray());

    // DNS: the anchor is the "query_type" rule answered by "remote"; a text suffix becomes a list.
    const QJsonArray dns = parse(R"({"r":[{"query_type":["A"],"server":"fakeip"},{"query_type":["A"],"server":"remote"},
        {"domain_suffix":"c.example","server":"google"}]})")["r"].toArray();
    // Index 0 also has a "query_type" but is answered by "fakeip", so the anchor is index 1 and
    // the merged rule sits at 2.
    EXPECT_EQ(OVUser::addProxyDomainsRules(dns, {"d.example"}, true).at(2).toObject(),
              parse(R"({"domain_suffix":["c.example","d.example"],"server":"google"})"));

    // No anchor: index 0. Nothing to merge and no rule: unchanged. A suffix of another kind: the rule goes.
    EXPECT_EQ(OVUser::addTVCN3Rules(QJsonArray{parse(R"({"action":"sniff"})")}, {"m.example"}, false).at(0).toObject(),
              parse(R"({"domain_suffix":["m.example"],"outbound":"cn3"})"));
    QJsonArray tail = route;
    tail.removeFirst();
    // With no domains given and no matching rule, the array comes back unchanged; a rule with an
    // empty suffix list must not appear.
    EXPECT_EQ(OVUser::modifyRules(tail, {}, false), tail);
    // A suffix that is neither text nor a list cannot be merged. The rule is dropped and "x" is
    // not added in its place, so the result is empty.
    EXPECT_EQ(OVUser::modifyRules(QJsonArray{parse(R"({"domain_suffix":3,"outbound":"direct"})")}, {"x"}, false), QJsonArray());
    // An entry that is not an object is an error, not something to skip.
    EXPECT_THROW(OVUser::modifyRules(QJsonArray{3}, {"x"}, false), ConfigPatchError);
}

TEST(ConfigMerge, IpRulesFollowTheAnchorWithoutDuplicates) {
    const QJsonArray route = parse(R"({"r":[{"action":"sniff"},{"ip_is_private":true,"outbound":"direct"}]})")["r"].toArray();
    const QJsonArray once = OVUser::addIpRules(route, {"1.2.3.0/24", "5.6.7.8/32", "1.2.3.0/24"}, "proxy");
    EXPECT_EQ(once.at(2).toObject(), parse(R"({"ip_cidr":["1.2.3.0/24","5.6.7.8/32"],"outbound":"proxy"})"));
    // An empty list adds no rule at all, rather than one with an empty "ip_cidr".
    EXPECT_EQ(OVUser::addIpRules(route, {}, "proxy"), route);
}
