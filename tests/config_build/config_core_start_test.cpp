// What the user can choose and what the service can send, each built the way the application
// builds it and handed to the core stand-in, which refuses what the 1.13 core refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_address_validator.h"
#include "standins/core/controller_server.h"
#include "tests/config_build/build_fixture.h"
#include "tests/support/http_probe.h"
#include "tests/support/test_util.h"

using namespace ov;
using namespace ov::test;

namespace {

// The first server with the tag wins. A missing section or tag ends in an empty object, because
// Qt's JSON conversions give empty values on a mismatch, so a comparison fails with a readable
// message.
QJsonObject dnsServer(const QJsonObject &config, const QString &tag) {
    for (const QJsonValue &s : config["dns"].toObject()["servers"].toArray())
        if (s.toObject()["tag"] == tag) return s.toObject();
    return {};
}

QJsonObject outbound(const QJsonObject &config, const QString &tag) {
    for (const QJsonValue &o : config["outbounds"].toArray())
        if (o.toObject()["tag"] == tag) return o.toObject();
    return {};
}

// Both choices live in one JSON text under a single key, so they are written together. Call it
// before build(), which turns the stored choice into the "local" and "google" servers.
void selectDns(BuildFixture &f, const QString &local, const QString &remote) {
    const QJsonObject dns{{"selectLocalDns", local}, {"selectRemoteDns", remote}};
    f.setText("dnsSettingStoreKey4.2.8", QString::fromUtf8(QJsonDocument(dns).toJson()));
}

// Each call starts again from the first fixture account, so overrides do not add up: setting
// "wdas" after "dns" brings the fixture's own "dns" back.
void setAccount(BuildFixture &f, const QString &key, const QString &value) {
    QJsonObject account = serviceFixture().value("accounts").toArray().at(0).toObject();
    account[key] = value;
    f.user.setUserInfo(OVUserInfo::fromJson(account));
}

QJsonObject node(const QString &ip, const QString &country, const QString &area, const QString &type = "0",
                 const QString &fromType = "1") {
    return {{"ip", ip}, {"country", country}, {"area", area}, {"port", 443}, {"type", type}, {"fromType", fromType}};
}

}  // namespace

// Each DNS form the pages take, chosen as local and as remote DNS; the forms the pages refuse,
// should one be stored all the same, leave the template's server.
TEST(ConfigCoreStart, EveryDnsFormStartsTheCore) {
    // One fixture serves every case, so a refused address has to bring back the template's server
    // and not the one the case before it left behind.
    BuildFixture f;
    const char *const templateLocal = R"({"tag":"local","type":"udp","server":"223.5.5.5"})";
    struct Case {
        const char *address;
        bool accepted;      // by the DNS pages
        const char *local;  // the "local" server built for it
    };
    // A port is written only when the address names one, and the path "/dns-query" is left out
    // while "/custom-query" is kept. Only servers given by host name get "domain_resolver"; IP
    // literals, bracketed IPv6 included, do not. DHCP servers carry the detour "direct".
    const Case cases[] = {
        {"9.9.9.9", true, R"({"tag":"local","type":"udp","server":"9.9.9.9"})"},
        {"2606:4700::1111", true, R"({"tag":"local","type":"udp","server":"2606:4700::1111"})"},
        {"udp://8.8.8.8", true, R"({"tag":"local","type":"udp","server":"8.8.8.8"})"},
        {"tcp://8.8.8.8:5353", true, R"({"tag":"local","type":"tcp","server":"8.8.8.8","server_port":5353})"},
        {"tls://dns.example", true, R"({"tag":"local","type":"tls","server":"dns.example","domain_resolver":"bootstrap"})"},
        {"https://dns.alidns.com/dns-query", true,
         R"({"tag":"local","type":"https","server":"dns.alidns.com","domain_resolver":"bootstrap"})"},
        {"https://1.1.1.1/custom-query", true, R"({"tag":"local","type":"https","server":"1.1.1.1","path":"/custom-query"})"},
        {"HTTPS://[2606:4700::1111]:8443/dns-query", true,
         R"({"tag":"local","type":"https","server":"2606:4700::1111","server_port":8443})"},
        {"quic://dns.example:853", true,
         R"({"tag":"local","type":"quic","server":"dns.example","server_port":853,"domain_resolver":"bootstrap"})"},
        {"h3://dns.example/dns-query", true, R"({"tag":"local","type":"h3","server":"dns.example","domain_resolver":"bootstrap"})"},
        {"dhcp://auto", true, R"({"tag":"local","type":"dhcp","detour":"direct"})"},
        {"dhcp://eth0", true, R"({"tag":"local","type":"dhcp","interface":"eth0","detour":"direct"})"},
        {"local", true, R"({"tag":"local","type":"local"})"},
        {"foo://1.2.3.4", false, templateLocal},
        {"999.1.1.1", false, templateLocal},
        {"https://999.1.1.1/dns-query", false, templateLocal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(DnsAddressValidator::isValidIpAddress(address), c.accepted);
        selectDns(f, address, address);
        ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
        const QJsonObject config = f.config();
        EXPECT_EQ(dnsServer(config, "local"), parse(c.local)) << QJsonDocument(dnsServer(config, "local")).toJson().constData();
        // The remote server reaches a named server through the proxy, which resolves it.
        EXPECT_FALSE(dnsServer(config, "google").contains("domain_resolver"));
        EXPECT_EQ(f.coreVerdict(config), QString());
    }
}

// The account's values go in unchecked by any page: China mode's DNS over HTTPS by name, and the
// BitTorrent server as "host:port".
TEST(ConfigCoreStart, TheAccountsDnsAndBitTorrentServerStartTheCore) {
    BuildFixture f;
    // With this flag on, the account's "dns" value becomes the "local" server. The flag stays on
    // for the BitTorrent cases below.
    f.setFlag("kbackCNModeEnableStoreKey", true);
    setAccount(f, "dns", "https://dns.alidns.com/dns-query");
    ASSERT_TRUE(f.build());
    EXPECT_EQ(dnsServer(f.config(), "local"),
              parse(R"({"tag":"local","type":"https","server":"dns.alidns.com","domain_resolver":"bootstrap"})"));
    EXPECT_EQ(f.coreVerdict(f.config()), QString());

    struct Case {
        const char *wdas;
        const char *server;
        int port;
    };
    const Case cases[] = {
        {"bt.example:1080", "bt.example", 1080},
        {"198.51.100.7:2080", "198.51.100.7", 2080},
        {"[2001:db8::7]:3080", "2001:db8::7", 3080},
        {"bt.example", "bt.example", 1080},        // the template's port
        {"bt.example:port", "127.0.0.1", 1080},    // nothing the core could dial: the template's
        {"bad host:1080", "127.0.0.1", 1080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wdas);
        setAccount(f, "wdas", c.wdas);
        ASSERT_TRUE(f.build());
        const QJsonObject btt = outbound(f.config(), "proxy-btt");
        EXPECT_EQ(btt["server"], c.server);
        EXPECT_EQ(btt["server_port"], c.port);
        EXPECT_EQ(f.coreVerdict(f.config()), QString());
    }
}

// Free nodes join neither "iplc" nor "cnb", so "direct" has to stand in as their one member. The
// second half covers the step before that, where there are no nodes to build from.
TEST(ConfigCoreStart, FreeOnlyAndEmptyNodeListsNeverGiveAGroupWithoutMembers) {
    BuildFixture f;
    // Type "1" with fromType "3" marks a free node. The first one has the anytls name and region
    // suffix of a dedicated line, yet it must stay out of "iplc".
    const QJsonArray freeOnly{node("198.51.100.41_anytls_8388_us", "us", "America", "1", "3"),
                              node("198.51.100.42_trojan_443", "jp", "Asia", "1", "3")};
    for (bool chinaMode : {false, true}) {
        SCOPED_TRACE(chinaMode);
        f.setNodes(freeOnly);
        f.setFlag("kbackCNModeEnableStoreKey", chinaMode);
        ASSERT_TRUE(f.build());
        const QJsonObject config = f.config();
        EXPECT_EQ(membersOf(config, "iplc"), QStringList{"direct"});
        EXPECT_EQ(membersOf(config, "cnb"), QStringList{"direct"});
        EXPECT_EQ(membersOf(config, "proxy-select"), QStringList({"[us] 198.51.100.41:8388", "[jp] 198.51.100.42:443"}));
        // Selector and urltest are the outbound types that hold members, so this sweep also
        // catches groups not named above.
        for (const QJsonValue &o : config["outbounds"].toArray()) {
            const QString type = o.toObject()["type"].toString();
            if (type == "selector" || type == "urltest") {
                EXPECT_FALSE(o.toObject()["outbounds"].toArray().isEmpty()) << o.toObject()["tag"].toString().toStdString();
            }
        }
        EXPECT_EQ(f.coreVerdict(config), QString());
    }

    // No node at all: no configuration is made, and the user is told.
    BuildFixture empty;
    // The stored list is empty and so is the service's reply, so build() has to give up after
    // asking once; the fetch count shows that it does not keep asking.
    empty.setText(prefs::nodeList.key(), "[]");
    empty.fetchReply = QVariantMap{{"code", 200}, {"data", storedNodes(QJsonArray())}};
    EXPECT_FALSE(empty.build());
    EXPECT_EQ(empty.fetches, 1);
    ASSERT_EQ(empty.feedback->toasts.size(), 1);
    // Only the start of the message is compared, which leaves room for details after it.
    EXPECT_TRUE(empty.feedback->toasts[0].startsWith(S::current().ovConvertSingboxConfigFaild()));
    // A failed build must not leave a configuration stored for the user. Both an absent value and
    // an empty text count as none.
    EXPECT_TRUE(QCoro::waitFor(empty.user.config()).value_or(QString()).isEmpty());
}

// The detour group decides how a chosen node is reached: over the dedicated line, through the
// regional automatic group, or directly. The core stand-in's delay test connects to the first hop,
// as the core does, so each choice shows where the connection lands.
TEST(ConfigCoreStart, EachDetourChoiceTakesTheChosenNodeOverItsOwnPath) {
    // A local end point that counts the connections reaching it. The signal handler below keeps a
    // pointer to the Listener, so the object must stay where it is while the server runs.
    struct Listener {
        std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>();
        int connections = 0;
        quint16 port() const { return server->serverPort(); }
    };
    Listener regular, dedicated, regionalFirst;
    for (Listener *l : {&regular, &dedicated, &regionalFirst}) {
        // No port is given, so the system picks a free one; the node names and tags below
        // therefore have to be put together from port() after this call.
        ASSERT_TRUE(l->server->listen(QHostAddress::LocalHost));
        QObject::connect(l->server.get(), &QTcpServer::newConnection, l->server.get(), [l] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // the queue and counts each of them.
            while (QTcpSocket *s = l->server->nextPendingConnection()) {
                ++l->connections;
                s->deleteLater();
            }
        });
    }
    const QString chosen = QStringLiteral("[us] 127.0.0.1:%1").arg(regular.port());
    const QString line = QStringLiteral("[de] 127.0.0.1:%1").arg(dedicated.port());
    BuildFixture f;
    // The "_anytls_<port>_de" form makes the second node the dedicated line. The "jp" node is the
    // one the regional automatic group is expected to dial first, and the "us" node is the one
    // chosen.
    f.setNodes({node(QStringLiteral("127.0.0.1_trojan_%1").arg(regionalFirst.port()), "jp", "Asia"),
                node(QStringLiteral("127.0.0.1_anytls_%1_de").arg(dedicated.port()), "de", "Europe"),
                node(QStringLiteral("127.0.0.1_trojan_%1").arg(regular.port()), "us", "America")});
    ASSERT_TRUE(f.build());
    const QJsonObject config = f.config();
    ASSERT_EQ(f.coreVerdict(config), QString());  // no loop: the core would refuse one
    // The chosen node dials through the group named "detour", so switching that group's member
    // later changes the path without a new build.
    EXPECT_EQ(outbound(config, chosen)["detour"], "detour");
    EXPECT_FALSE(outbound(config, line).contains("detour"));  // the dedicated line is the path itself
    EXPECT_EQ(membersOf(config, "iplc"), QStringList{line});

    QString error;
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back before the assertion
    // below, which would leave the test early on failure.
    QDir::setCurrent(f.workDir.path());
    std::optional<standins::CoreConfig> parsed = standins::CoreConfig::parse(QJsonDocument(config).toJson(), &error);
    QDir::setCurrent(previous);
    ASSERT_TRUE(parsed) << error.toStdString();
    // The secret is copied out before the next line moves the parsed configuration into the
    // server.
    const QByteArray secret = parsed->secret.toUtf8();
    standins::ControllerServer core(std::move(*parsed));
    ASSERT_TRUE(core.listen(0, &error)) << error.toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(core.port());
    const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + secret}};
    // Runs one delay test for the tag and names the listener that was dialled. Counters are zeroed
    // first so that an earlier case cannot answer for this one; failures come back as text, which
    // the comparison then prints.
    auto landsOn = [&](const QString &tag) -> QString {
        for (Listener *l : {&regular, &dedicated, &regionalFirst}) l->connections = 0;
        const QUrl url(base + "/proxies/" + QString::fromLatin1(QUrl::toPercentEncoding(tag)) +
                       "/delay?timeout=3000&url=https%3A%2F%2Fexample.test%2F");
        const HttpAnswer answer = httpRequest("GET", url, auth, {}, 10000);
        if (answer.status != 200) return QStringLiteral("no answer %1").arg(answer.status);
        // The HTTP answer can arrive before the event loop has delivered newConnection, so the
        // counters are given time to move.
        waitUntil([&] { return regular.connections + dedicated.connections + regionalFirst.connections > 0; });
        if (regular.connections) return QStringLiteral("the node itself");
        if (dedicated.connections) return QStringLiteral("the dedicated line");
        if (regionalFirst.connections) return QStringLiteral("the regional group");
        return QStringLiteral("nowhere");
    };
    struct Case {
        const char *detour;
        const char *chosenPath;
    };
    // "direct" comes again at the end to show that the path also switches back after the other
    // choices.
    const Case cases[] = {
        {"direct", "the node itself"},
        {"iplc", "the dedicated line"},
        {"proxy-auto-g", "the regional group"},
        {"direct", "the node itself"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detour);
        const QByteArray body = QJsonDocument(QJsonObject{{"name", c.detour}}).toJson(QJsonDocument::Compact);
        // Selects the member of the "detour" group in the running core, which answers 204 without
        // a body. If this failed, landsOn() would measure the previous choice.
        ASSERT_EQ(httpRequest("PUT", QUrl(base + "/proxies/detour"), auth, body).status, 204);
        EXPECT_EQ(landsOn(chosen), c.chosenPath);
        EXPECT_EQ(landsOn(line), "the dedicated line");  // whatever the choice
    }
}
