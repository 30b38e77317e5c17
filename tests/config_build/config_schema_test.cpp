#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "standins/core/config_schema.h"
#include "tests/config_build/build_fixture.h"

using ov::standins::ConfigSchema;

namespace {

QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Applies `change` to the element `index` of the list at `section` → `key` ("" for a top list).
void editAt(QJsonObject &root, const QString &section, const QString &key, qsizetype index,
            const std::function<void(QJsonObject &)> &change) {
    QJsonObject holder = section.isEmpty() ? root : root[section].toObject();
    QJsonArray list = holder[key].toArray();
    QJsonObject item = list.at(index).toObject();
    change(item);
    list.replace(index, item);
    holder[key] = list;
    if (section.isEmpty()) root = holder;
    else root[section] = holder;
}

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
    ASSERT_TRUE(ConfigSchema::check(valid, &error)) << error.toStdString();

    const qsizetype node = indexOfTag(valid["outbounds"].toArray(), "[hk] 203.0.113.10:443");
    const qsizetype direct = indexOfTag(valid["outbounds"].toArray(), "direct");
    ASSERT_GE(node, 0);
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> spoil;
        QString expected;  // part of the error line
    };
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
             editAt(c, "", "outbounds", direct, [](QJsonObject &o) { o.remove("domain_resolver"); });
             editAt(c, "dns", "servers", 0, [](QJsonObject &s) { s["detour"] = "direct"; });
         }, "dns.servers[0]: detour to an empty direct outbound makes no sense"},
        {"no resolver for a domain server", [](QJsonObject &c) {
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
             for (qsizetype i = 0; i < list.size(); ++i)
                 if (list[i].toObject()["type"] == "urltest") {
                     editAt(c, "", "outbounds", i, [](QJsonObject &o) { o["interval"] = "3 minutes"; });
                     break;
                 }
         }, R"(time: invalid duration "3 minutes")"},
        {"unknown controller field", [](QJsonObject &c) {
             QJsonObject e = c["experimental"].toObject();
             QJsonObject a = e["clash_api"].toObject();
             a["external_controler"] = "x";
             e["clash_api"] = a;
             c["experimental"] = e;
         }, R"(experimental.clash_api: json: unknown field "external_controler")"},
        {"removed outbound type", [](QJsonObject &c) {
             QJsonArray list = c["outbounds"].toArray();
             list.append(parse(R"({"type":"dns","tag":"dns-out"})"));
             c["outbounds"] = list;
         }, R"(unknown type: "dns")"},
    };
    for (const Case &c : cases) {
        QJsonObject config = valid;
        c.spoil(config);
        error.clear();
        EXPECT_FALSE(ConfigSchema::check(config, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.expected)) << c.name << ": " << error.toStdString();
    }
    // The program itself reports it the core's way, through its configuration read.
    QJsonObject wrong = valid;
    cases[0].spoil(wrong);
    EXPECT_TRUE(f.coreVerdict(wrong).startsWith(R"(decode config: inbounds[0]: json: unknown field "sniff")"))
        << f.coreVerdict(wrong).toStdString();
}
