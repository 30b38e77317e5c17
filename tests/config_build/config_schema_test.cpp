/*
 * Takes the configuration the build fixture produces, which the schema check must accept, damages
 * it in one respect per case, and expects the check to refuse it with an error containing a given
 * text. Edits to list elements go through editAt, which works on a copy of the configuration, so
 * the valid one is the same for each case. Positions found in the built lists are used both for
 * the edits and in some of the expected texts. The DNS test also goes the other way and swaps in
 * servers that the check has to accept.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "standins/core/config_schema.h"
#include "tests/config_build/build_fixture.h"

using ov::standins::ConfigSchema;
using ov::test::parse;

namespace {

// Applies `change` to the element `index` of the list at `section` → `key` ("" for a top list).
void editAt(QJsonObject &root, const QString &section, const QString &key, qsizetype index,
            const std::function<void(QJsonObject &)> &change) {
    // Qt's JSON types are values: toObject() and toArray() give copies, so a change to the element
    // reaches the root only because each level is stored back, innermost first. Leaving out one of
    // these write-backs would silently drop the edit, and the case would then check an undamaged
    // configuration.
    QJsonObject holder = section.isEmpty() ? root : root[section].toObject();
    QJsonArray list = holder[key].toArray();
    QJsonObject item = list.at(index).toObject();
    change(item);
    // The index must lie inside the list, since replace() neither appends nor accepts -1.
    list.replace(index, item);
    holder[key] = list;
    // Without a section the holder is a copy of the root itself, so it replaces the root whole
    // instead of being stored under a key.
    if (section.isEmpty()) root = holder;
    else root[section] = holder;
}

// Gives the position of the first element with this tag, or -1. An element that is no object reads
// as an empty object here, so it is passed over.
qsizetype indexOfTag(const QJsonArray &list, const QString &tag) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).toObject()["tag"] == tag) return i;
    return -1;
}

}  // namespace

TEST(CoreSchema, RefusesWhatThe113CoreRefusesNamingTheField) {
    ov::test::BuildFixture f;
    ASSERT_TRUE(f.build());
    const QJsonObject valid = f.config();
    QString error;
    // The starting point has to pass first; otherwise a refusal further down could come from the
    // built configuration and not from the damage done to it.
    ASSERT_TRUE(ConfigSchema::check(valid, &error)) << error.toStdString();

    const qsizetype node = indexOfTag(valid["outbounds"].toArray(), "[hk] 203.0.113.10:443");
    const qsizetype direct = indexOfTag(valid["outbounds"].toArray(), "direct");
    // A node that was not found would be -1, which editAt cannot use as a position.
    ASSERT_GE(node, 0);
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> spoil;
        QString expected;  // part of the error line
    };
    // An expected text with a position is tied to the built list: if the node sits at 3, "port as
    // text" expects "outbounds[3].server_port: ...". Texts without a position, such as the one for
    // the tls field, match wherever the element stands.
    const Case cases[] = {
        {"legacy inbound field", [](QJsonObject &c) { editAt(c, "", "inbounds", 0, [](QJsonObject &t) { t["sniff"] = true; }); },
         R"(inbounds[0]: json: unknown field "sniff")"},
        {"tun address of the wrong kind", [](QJsonObject &c) { editAt(c, "", "inbounds", 0, [](QJsonObject &t) { t["address"] = 5; }); },
         "inbounds[0].address: json: cannot unmarshal number"},
        {"port as text", [node](QJsonObject &c) { editAt(c, "", "outbounds", node, [](QJsonObject &o) { o["server_port"] = "443"; }); },
         QStringLiteral("outbounds[%1].server_port: json: cannot unmarshal string into Go value of type uint16").arg(node)},
        {"unknown tls field", [node](QJsonObject &c) {
             editAt(c, "", "outbounds", node, [](QJsonObject &o) { QJsonObject t = o["tls"].toObject(); t["sni"] = "x"; o["tls"] = t; });
         }, R"(.tls: json: unknown field "sni")"},
        {"legacy dns server", [](QJsonObject &c) { editAt(c, "dns", "servers", 0, [](QJsonObject &s) { s = parse(R"({"tag":"local","address":"1.1.1.1"})"); }); },
         "dns.servers[0]: legacy DNS servers"},
        {"dns rule outbound item", [](QJsonObject &c) { editAt(c, "dns", "rules", 0, [](QJsonObject &r) { r["outbound"] = "any"; }); },
         R"(dns.rules[0]: json: unknown field "outbound")"},
        {"fake IP outside a server", [](QJsonObject &c) { QJsonObject d = c["dns"].toObject(); d["fakeip"] = QJsonObject{{"enabled", true}}; c["dns"] = d; },
         R"(dns: json: unknown field "fakeip")"},
        {"detour to an empty direct", [direct](QJsonObject &c) {
             // Both edits are needed. The direct outbound counts as empty only once its
             // domain_resolver is gone; with it still there, a detour to "direct" is accepted, as
             // the dhcp server in the next test shows.
             editAt(c, "", "outbounds", direct, [](QJsonObject &o) { o.remove("domain_resolver"); });
             editAt(c, "dns", "servers", 0, [](QJsonObject &s) { s["detour"] = "direct"; });
         }, "dns.servers[0]: detour to an empty direct outbound makes no sense"},
        {"no resolver for a domain server", [](QJsonObject &c) {
             // The default resolver is a field of the route object and not a list element, so the
             // object is copied, changed and stored back by hand.
             QJsonObject r = c["route"].toObject();
             r.remove("default_domain_resolver");
             c["route"] = r;
         }, "missing domain resolver"},
        {"unknown rule action", [](QJsonObject &c) { editAt(c, "route", "rules", 0, [](QJsonObject &r) { r["action"] = "hijack"; }); },
         R"(route.rules[0]: unknown action: "hijack")"},
        {"rule without an outbound", [](QJsonObject &c) { editAt(c, "route", "rules", 2, [](QJsonObject &r) { r.remove("outbound"); }); },
         "route.rules[2]: missing outbound"},
        {"unknown rule set", [](QJsonObject &c) { editAt(c, "route", "rules", 3, [](QJsonObject &r) { r["rule_set"] = QJsonArray{"nope"}; }); },
         R"(route.rules[3]: rule-set not found: "nope")"},
        {"unknown dns server", [](QJsonObject &c) { QJsonObject d = c["dns"].toObject(); d["final"] = "nope"; c["dns"] = d; },
         R"(dns.final: DNS server not found: "nope")"},
        {"bad duration", [](QJsonObject &c) {
             QJsonArray list = c["outbounds"].toArray();
             // Finds the group by its type and spoils only the first one. If the build made no
             // such group, nothing would change and the case would fail, because the check would
             // accept the configuration.
             for (qsizetype i = 0; i < list.size(); ++i)
                 if (list[i].toObject()["type"] == "urltest") {
                     // Durations follow Go's notation, where three minutes is "3m"; a number
                     // followed by a spelled-out word does not parse.
                     editAt(c, "", "outbounds", i, [](QJsonObject &o) { o["interval"] = "3 minutes"; });
                     break;
                 }
         }, R"(time: invalid duration "3 minutes")"},
        {"unknown controller field", [](QJsonObject &c) {
             QJsonObject e = c["experimental"].toObject();
             QJsonObject a = e["clash_api"].toObject();
             // This field lies two objects deep, so the inner object goes back into "experimental"
             // before that goes back into the root.
             a["external_controler"] = "x";
             e["clash_api"] = a;
             c["experimental"] = e;
         }, R"(experimental.clash_api: json: unknown field "external_controler")"},
        {"removed outbound type", [](QJsonObject &c) {
             QJsonArray list = c["outbounds"].toArray();
             // Appended at the end, so the positions of the other outbounds do not move.
             list.append(parse(R"({"type":"dns","tag":"dns-out"})"));
             c["outbounds"] = list;
         }, R"(unknown type: "dns")"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy, so damage never adds up from one case to the next.
        QJsonObject config = valid;
        c.spoil(config);
        // Cleared so that a text left by the previous case cannot satisfy the contains() test
        // below.
        error.clear();
        EXPECT_FALSE(ConfigSchema::check(config, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.expected)) << c.name << ": " << error.toStdString();
    }
    // The program itself reports it the core's way, through its configuration read.
    QJsonObject wrong = valid;
    // Picks the case by its position: the "sniff" case has to stay first in the table, because the
    // text expected here is the one for that field.
    cases[0].spoil(wrong);
    EXPECT_TRUE(f.coreVerdict(wrong).startsWith(R"(decode config: inbounds[0]: json: unknown field "sniff")"))
        << f.coreVerdict(wrong).toStdString();
}

// DNS servers of every kind the 1.13 core knows: each takes its own fields and no other; a server
// given by name needs its own resolver (or a detour), whatever route.default_domain_resolver says.
TEST(CoreSchema, DnsServersOfEveryKindAndTheirResolvers) {
    ov::test::BuildFixture f;
    ASSERT_TRUE(f.build());
    const QJsonObject valid = f.config();
    // The cases further down show that this default does not help a DNS server given by name,
    // which proves something only while the default is present.
    ASSERT_TRUE(valid["route"].toObject().contains("default_domain_resolver"));
    // Returns a new configuration whose first DNS server is replaced whole, not merged with the
    // old one. Each server passed in carries the tag "local", so a reference to that tag still
    // finds a server.
    auto withLocal = [&valid](const QJsonObject &server) {
        QJsonObject config = valid;
        editAt(config, "dns", "servers", 0, [&server](QJsonObject &s) { s = server; });
        return config;
    };
    // Servers given as an IP address need no resolver. The three at dns.example show the accepted
    // ways out: a resolver by tag, a resolver as an object, and a detour. "bootstrap" has to be a
    // server in the built configuration, since an unknown tag is refused.
    const char *const kinds[] = {
        R"({"type":"local","tag":"local","prefer_go":true})",
        R"({"type":"udp","tag":"local","server":"223.5.5.5","server_port":53})",
        R"({"type":"tcp","tag":"local","server":"223.5.5.5"})",
        R"({"type":"tls","tag":"local","server":"dns.example","domain_resolver":"bootstrap","tls":{"enabled":true}})",
        R"({"type":"quic","tag":"local","server":"223.5.5.5"})",
        R"({"type":"https","tag":"local","server":"dns.example","path":"/q","headers":{},"detour":"proxy"})",
        R"({"type":"h3","tag":"local","server":"dns.example","domain_resolver":{"server":"bootstrap"}})",
        R"({"type":"dhcp","tag":"local","interface":"eth0","detour":"direct"})",
        R"({"type":"fakeip","tag":"local","inet4_range":"198.18.0.0/15"})",
        R"({"type":"hosts","tag":"local","path":"/etc/hosts"})",
        R"({"type":"tailscale","tag":"local","endpoint":"ts-ep"})",
        R"({"type":"resolved","tag":"local","service":"resolved"})",
    };
    QString error;
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        QJsonObject server = parse(kind);
        EXPECT_TRUE(ConfigSchema::check(withLocal(server), &error)) << error.toStdString();
        for (const char *foreign : {"bogus", "address", "address_resolver"}) {
            // Parsed anew each time, so exactly one foreign field is present and the error can
            // name only that one.
            server = parse(kind);
            // With a type given, "address" is just an unknown field. The refusal as a legacy
            // server, seen in the first test, is for an entry that has an address and no type.
            server[foreign] = "x";
            error.clear();
            EXPECT_FALSE(ConfigSchema::check(withLocal(server), &error));
            EXPECT_TRUE(error.contains(QStringLiteral(R"(dns.servers[0]: json: unknown field "%1")").arg(foreign))) << error.toStdString();
        }
    }

    struct Case {
        const char *server;
        QString expected;
    };
    // Fields are judged per kind: "server" is fine for udp but unknown for dhcp. A server that
    // names itself as its resolver is reported as a loop of one step, "local -> local".
    const Case cases[] = {
        {R"({"type":"https","tag":"local","server":"dns.alidns.com"})",
         "dns.servers[0]: missing domain resolver for domain server address"},
        {R"({"type":"udp","tag":"local","server":"dns.example","domain_resolver":"local"})",
         "circular DNS server dependency: local -> local"},
        {R"({"type":"udp","tag":"local","server":"dns.example","domain_resolver":"nope"})",
         R"(dns.servers[0].domain_resolver: DNS server not found: "nope")"},
        {R"({"type":"foo","tag":"local","server":"1.2.3.4"})", R"(dns.servers[0]: unknown transport type: "foo")"},
        {R"({"type":"dhcp","tag":"local","server":"eth0"})", R"(dns.servers[0]: json: unknown field "server")"},
    };
    for (const Case &c : cases) {
        error.clear();
        EXPECT_FALSE(ConfigSchema::check(withLocal(parse(c.server)), &error)) << c.server;
        EXPECT_TRUE(error.contains(c.expected)) << c.server << ": " << error.toStdString();
    }
}

// Groups start only with members, and nothing may depend on itself through detours and groups,
// whatever each group has selected.
TEST(CoreSchema, GroupsWithoutMembersAndLoopsAreRefused) {
    ov::test::BuildFixture f;
    ASSERT_TRUE(f.build());
    const QJsonObject valid = f.config();
    const QJsonArray outbounds = valid["outbounds"].toArray();
    const qsizetype iplc = indexOfTag(outbounds, "iplc");
    const qsizetype node = indexOfTag(outbounds, "[hk] 203.0.113.11:443");  // not a dedicated line: uses the detour
    qsizetype urltest = -1;
    // The second condition ends the search at the first url test group, leaving its position in
    // urltest.
    for (qsizetype i = 0; i < outbounds.size() && urltest < 0; ++i)
        if (outbounds[i].toObject()["type"] == "urltest") urltest = i;
    ASSERT_GE(iplc, 0);
    ASSERT_GE(node, 0);
    ASSERT_GE(urltest, 0);
    // The last case depends on this: its loop runs from iplc to this node and back by way of the
    // node's detour.
    ASSERT_EQ(outbounds[node].toObject()["detour"], "detour");
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> spoil;
        QString expected;
    };
    // An empty member list and a missing one have to give the same "missing tags" error. The loop
    // cases match only the start of the message, so the path it prints is left open.
    const Case cases[] = {
        {"selector without members", [iplc](QJsonObject &c) { editAt(c, "", "outbounds", iplc, [](QJsonObject &o) { o["outbounds"] = QJsonArray(); }); },
         QStringLiteral("initialize outbound[%1]: missing tags").arg(iplc)},
        {"url test without members", [urltest](QJsonObject &c) { editAt(c, "", "outbounds", urltest, [](QJsonObject &o) { o.remove("outbounds"); }); },
         QStringLiteral("initialize outbound[%1]: missing tags").arg(urltest)},
        {"a node through the group that holds it", [node](QJsonObject &c) {
             editAt(c, "", "outbounds", node, [](QJsonObject &o) { o["detour"] = "proxy"; });
         }, "circular outbound dependency: "},
        {"the dedicated line holding a node that goes through it", [iplc](QJsonObject &c) {
             // The whole member list is replaced, so this node is the group's only member.
             editAt(c, "", "outbounds", iplc, [](QJsonObject &o) { o["outbounds"] = QJsonArray{"[hk] 203.0.113.11:443"}; });
         }, "circular outbound dependency: "},
    };
    QString error;
    for (const Case &c : cases) {
        QJsonObject config = valid;
        c.spoil(config);
        error.clear();
        EXPECT_FALSE(ConfigSchema::check(config, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.expected)) << c.name << ": " << error.toStdString();
    }
}
