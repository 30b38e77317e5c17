/*
 * Feeds whole configurations to CoreConfig::parse and checks either the parsed result or the error
 * text. Each one starts from coreConfig, and small helpers change it at one point before it is
 * turned into bytes. Two tests expect success and read addresses, ports and group selections; the
 * table test between them expects an empty result and a message that names the problem.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>

#include "standins/core/core_config.h"
#include "tests/support/core_config_fixture.h"

using ov::standins::CoreConfig;

namespace {

// A missing "outbounds", or one that is not a list, reads as an empty array.
QJsonArray outbounds(const QJsonObject &root) { return root.value("outbounds").toArray(); }

// Replaces the outbound tagged `tag` (or removes it when `replacement` is empty).
void replaceOutbound(QJsonObject &root, const QString &tag, const QJsonObject &replacement) {
    // Builds a new list in the old order, so a replacement takes the place of the outbound it
    // replaces. If no outbound has the tag, the list comes out unchanged and the replacement is
    // not added.
    QJsonArray list;
    for (const QJsonValue &v : outbounds(root)) {
        // Only the old tag is compared. The replacement may carry another tag, or none, which is
        // how the table below makes a duplicate "direct" and an outbound without a tag.
        if (v.toObject().value("tag").toString() != tag)
            list.append(v);
        else if (!replacement.isEmpty())
            list.append(replacement);
    }
    root["outbounds"] = list;
}

void setController(QJsonObject &root, const QString &key, const QJsonValue &value) {
    // Each toObject() gives a copy, so the change has to be stored back level by level from the
    // inside out; skipping one assignment would leave root as it was. Levels that do not exist yet
    // are created.
    QJsonObject experimental = root["experimental"].toObject();
    QJsonObject api = experimental["clash_api"].toObject();
    api[key] = value;
    experimental["clash_api"] = api;
    root["experimental"] = experimental;
}

}  // namespace

TEST(CoreConfig, AcceptsTheClientsShapeAndStartsGroupsOnTheirDefault) {
    QTemporaryDir dir;
    // The file stays empty but has to exist, because parse refuses a local rule set whose path
    // cannot be opened.
    QFile ruleSet(dir.filePath("adblock.srs"));
    ASSERT_TRUE(ruleSet.open(QIODevice::WriteOnly));
    ruleSet.close();
    QJsonObject root = ov::test::coreConfig(9090, 443, "s", ruleSet.fileName());
    // The default is the last member, not the first, so finding "direct" selected later proves
    // that "default" was honoured and not just the first entry taken.
    replaceOutbound(root, "detour",
                    {{"type", "selector"}, {"tag", "detour"}, {"outbounds", QJsonArray{"iplc", "proxy-auto-g", "direct"}},
                     {"default", "direct"}});
    // Trailing line feed as the host sends it.
    QString error;
    auto config = CoreConfig::parse(ov::test::toJson(root) + "\n", &error);
    ASSERT_TRUE(config.has_value()) << error.toStdString();
    EXPECT_EQ(config->controllerAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(config->controllerPort, 9090);
    EXPECT_EQ(config->secret, "s");
    // find() returns a pointer, and the next line dereferences it, so a missing group has to stop
    // the test here.
    ASSERT_NE(config->find("detour"), nullptr);
    EXPECT_EQ(config->find("detour")->now, "direct");
    EXPECT_EQ(config->find("proxy")->now, "proxy-select");  // no default: the first member
    EXPECT_EQ(config->find("[jp] 127.0.0.1:443")->serverPort, 443);
    EXPECT_EQ(config->outbounds.first().tag, "proxy");  // configuration order kept
}

TEST(CoreConfig, RefusesWhatTheClientCannotRunOn) {
    struct Case {
        const char *name;
        // Takes the configuration by value and returns raw bytes, so a case can edit its own copy
        // or ignore it and return text that is not valid JSON.
        std::function<QByteArray(QJsonObject)> make;
        const char *error;
    };
    // Turns an in-place edit into a function of the shape Case::make needs, adding the conversion
    // to bytes.
    auto edit = [](std::function<void(QJsonObject &)> change) {
        // Captures by value because the parameter is gone once edit() returns, while the lambda
        // lives on in the table.
        return [change](QJsonObject root) {
            change(root);
            return ov::test::toJson(root);
        };
    };
    // Every row breaks one thing in a configuration that is otherwise accepted, or replaces the
    // whole text, so the message can be tied to that cause. The last column is a fragment to look
    // for; for the truncated JSON it is just the common prefix, which leaves the parser's own
    // wording open.
    const Case cases[] = {
        {"not JSON", [](QJsonObject) { return QByteArray("{\"inbounds\": ["); }, "decode config: "},
        {"a list", [](QJsonObject) { return QByteArray("[]"); }, "not a JSON object"},
        {"no tun inbound", edit([](QJsonObject &r) { r["inbounds"] = QJsonArray{QJsonObject{{"type", "mixed"}}}; }),
         "no tun inbound"},
        {"no outbounds", edit([](QJsonObject &r) { r.remove("outbounds"); }), "missing list \"outbounds\""},
        {"outbound without tag",
         edit([](QJsonObject &r) { replaceOutbound(r, "block", {{"type", "block"}}); }), "needs a tag and a type"},
        {"duplicate tag",
         edit([](QJsonObject &r) { replaceOutbound(r, "block", {{"type", "direct"}, {"tag", "direct"}}); }),
         "duplicate tag \"direct\""},
        {"member that does not exist",
         edit([](QJsonObject &r) {
             // The selector is well formed in itself; what fails is that its single member matches
             // no outbound tag.
             replaceOutbound(r, "iplc", {{"type", "selector"}, {"tag", "iplc"}, {"outbounds", QJsonArray{"[us] gone"}}});
         }),
         "group \"iplc\": unknown member \"[us] gone\""},
        {"missing group", edit([](QJsonObject &r) { replaceOutbound(r, "btt", {}); }), "missing selector group \"btt\""},
        {"group that is not a selector",
         edit([](QJsonObject &r) {
             // The tag is still there, so this shows that a required group must also have the type
             // "selector".
             replaceOutbound(r, "proxy-auto",
                             {{"type", "urltest"}, {"tag", "proxy-auto"}, {"outbounds", QJsonArray{"ap-1"}}});
         }),
         "missing selector group \"proxy-auto\""},
        {"group without a member the client selects",
         edit([](QJsonObject &r) {
             // Both listed members are valid outbounds, yet the group is refused because "cnb" is
             // not among them.
             replaceOutbound(r, "cn3", {{"type", "selector"}, {"tag", "cn3"}, {"outbounds", QJsonArray{"proxy", "direct"}}});
         }),
         "selector group \"cn3\" lacks member \"cnb\""},
        {"node without port",
         edit([](QJsonObject &r) {
             // The server is given and just the port is left out; one message covers both fields.
             replaceOutbound(r, "cnb", {{"type", "vless"}, {"tag", "cnb"}, {"server", "127.0.0.1"}});
         }),
         "\"cnb\" needs a server and a server_port"},
        {"rule naming an unknown outbound",
         edit([](QJsonObject &r) {
             // Replaces the whole route with a single rule, so the error must point at index 0.
             r["route"] = QJsonObject{{"rules", QJsonArray{QJsonObject{{"outbound", "reject"}}}}};
         }),
         "route.rules[0]: unknown outbound \"reject\""},
        {"missing local rule set",
         edit([](QJsonObject &r) {
             // Same approach for rule sets: the message carries both the index and the path that
             // could not be opened.
             r["route"] = QJsonObject{{"rule_set", QJsonArray{QJsonObject{{"type", "local"}, {"path", "/nonexistent/x.srs"}}}}};
         }),
         "route.rule_set[0]: open /nonexistent/x.srs"},
        {"no route", edit([](QJsonObject &r) { r.remove("route"); }), "missing object \"route\""},
        {"no dns", edit([](QJsonObject &r) { r.remove("dns"); }), "missing object \"dns\""},
        {"no controller", edit([](QJsonObject &r) { r["experimental"] = QJsonObject(); }), "missing object \"clash_api\""},
        {"controller open to the network",
         edit([](QJsonObject &r) { setController(r, "external_controller", "0.0.0.0:9090"); }), "not a loopback address"},
        {"controller by name",
         edit([](QJsonObject &r) { setController(r, "external_controller", "localhost:9090"); }),
         "is not an address and port"},
        {"controller without port", edit([](QJsonObject &r) { setController(r, "external_controller", "127.0.0.1"); }),
         "is not an address and port"},
        {"no secret", edit([](QJsonObject &r) { setController(r, "secret", ""); }), "missing secret"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The base configuration is built anew for each case, so no edit carries over to the next.
        // On refusal parse returns an empty optional and puts the reason in error.
        EXPECT_FALSE(CoreConfig::parse(c.make(ov::test::coreConfig(9090, 443, "s")), &error).has_value());
        // The prefix is checked apart from the fragment, since every refusal must start with it,
        // whatever the cause.
        EXPECT_TRUE(error.startsWith("decode config: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(CoreConfig, AcceptsAnIpv6LoopbackController) {
    QJsonObject root = ov::test::coreConfig(9090, 443, "s");
    // The brackets keep the colons of the address apart from the one before the port. Port 9091
    // differs from the 9090 in the base configuration, so the check below cannot pass on the old
    // value.
    setController(root, "external_controller", "[::1]:9091");
    QString error;
    auto config = CoreConfig::parse(ov::test::toJson(root), &error);
    ASSERT_TRUE(config.has_value()) << error.toStdString();
    EXPECT_EQ(config->controllerAddress, QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(config->controllerPort, 9091);
}
