#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <functional>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/singbox_build_settings.h"
#include "orvane/utils/ov_config_patches.h"
#include "tests/config_build/build_fixture.h"
#include "tests/host/conversion_thread.h"
#include "tests/support/busy_processor.h"

using namespace ov;
using namespace ov::test;

namespace {

QJsonArray rulesOf(const QJsonObject &config, const char *section) {
    return config.value(section).toObject().value("rules").toArray();
}

QString failureText() { return S::current().ovConvertSingboxConfigFaild(); }

// The stand-in's nodes with its free node on a dedicated line ("..._us" after the port), so that
// the conversion puts it into "iplc" and the build has something to take out.
QJsonArray nodesWithAFreeDedicatedLine() {
    QJsonArray nodes = serviceFixture().value("nodes").toArray();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes[i].toObject();
        if (node["ip"] != "198.51.100.41_ss_8388") continue;
        node["ip"] = "198.51.100.41_anytls_8388_us";
        nodes[i] = node;
    }
    return nodes;
}

// A script of our own, enciphered as the shipped ones are.
std::function<std::optional<QString>(const QString &)> withScript(const QString &script) {
    return [script](const QString &asset) -> std::optional<QString> {
        if (asset == OVSingboxConversion::kScriptAsset) return OVCommonUtils::oveEncryptStr(script);
        return resourceAsset(asset);
    };
}

}  // namespace

TEST(ConfigBuild, GoldenBuildFromTheStandInsNodesRunsOnTheCore) {
    BuildFixture f;
    f.setNodes(nodesWithAFreeDedicatedLine());
    f.setList("keyDomainList", {"d1.example", "d2.example", "d1.example"});
    f.setList("keyProxyDomainList", {"p.example"});
    f.setList("keyIpDirectList", {"10.1.0.0/24"});
    f.setList("keyIpProxyList", {"8.8.8.8/32"});
    f.setList("disallowedDesktopProcessesKey", {"curl"});
    f.setList("forcedProxyDesktopProcessesKey", {"telegram"});
    ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    const QJsonObject config = f.config();
    const QString check = SingboxBuildSettings::connectivityCheckDomain();
    const QStringList cn3 = SingboxBuildSettings::cn3Domains();
    QJsonArray bt;
    for (const QString &name : OVConfigPatches::btProcessNames()) bt.append(name);

    const QJsonArray expectedRoute{
        parse(R"({"action":"sniff"})"),
        parse(R"({"protocol":"dns","action":"hijack-dns"})"),
        parse(R"({"ip_is_private":true,"outbound":"direct"})"),
        QJsonObject{{"domain_suffix", QJsonArray{cn3[0], cn3[1]}}, {"outbound", "cn3"}},
        QJsonObject{{"domain_suffix", QJsonArray{"p.example", check}}, {"outbound", "proxy"}},
        parse(R"({"ip_cidr":["8.8.8.8/32"],"outbound":"proxy"})"),
        parse(R"({"ip_cidr":["10.1.0.0/24"],"outbound":"direct"})"),
        parse(R"({"domain_suffix":["d1.example","d2.example"],"outbound":"direct"})"),
        parse(R"({"process_name":["telegram"],"outbound":"proxy"})"),
        parse(R"({"process_name":["curl"],"outbound":"direct"})"),
        QJsonObject{{"process_name", bt}, {"outbound", "btt"}},
        parse(R"({"rule_set":["geoip-cn","geosite-geolocation-cn"],"outbound":"cn3"})"),
        parse(R"({"rule_set":["geosite-google","geosite-meta","geosite-geolocation-!cn"],"outbound":"proxy"})"),
    };
    EXPECT_EQ(rulesOf(config, "route"), expectedRoute) << QJsonDocument(rulesOf(config, "route")).toJson().constData();
    const QJsonArray expectedDns{
        parse(R"({"query_type":["A","AAAA"],"rule_set":["geosite-geolocation-!cn"],"server":"fakeip"})"),
        parse(R"({"query_type":["A","AAAA"],"rule_set":["geosite-google","geosite-meta"],"server":"remote"})"),
        QJsonObject{{"domain_suffix", QJsonArray{"d1.example", "d2.example", cn3[0], cn3[1]}}, {"server", "local"}},
        QJsonObject{{"domain_suffix", QJsonArray{"p.example", check}}, {"server", "google"}},
        parse(R"({"rule_set":["geosite-geolocation-cn"],"server":"local"})"),
    };
    EXPECT_EQ(rulesOf(config, "dns"), expectedDns) << QJsonDocument(rulesOf(config, "dns")).toJson().constData();

    // Every node is selectable; the dedicated-line nodes but the free one serve the dedicated line.
    EXPECT_EQ(membersOf(config, "proxy-select").size(), 60);
    EXPECT_TRUE(membersOf(config, "proxy-select").contains("[us] 198.51.100.41:8388"));
    EXPECT_FALSE(membersOf(config, "iplc").contains("[us] 198.51.100.41:8388"));
    EXPECT_EQ(membersOf(config, "iplc").size(), 25);
    EXPECT_EQ(membersOf(config, "proxy-auto-g"), QStringList({"auto-ap", "auto-eu", "auto-am"}));

    // The controller: loopback, a fresh secret, handed on with it.
    const QJsonObject api = config["experimental"].toObject()["clash_api"].toObject();
    EXPECT_EQ(api["external_controller"], "127.0.0.1:19090");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(api["secret"].toString()).hasMatch());
    EXPECT_EQ(f.sink->urls, QStringList{"http://127.0.0.1:19090"});
    EXPECT_EQ(f.sink->secrets, QStringList{api["secret"].toString()});
    EXPECT_EQ(config["inbounds"].toArray().at(0).toObject()["interface_name"], "utun19827");
    EXPECT_EQ(f.conversions, 1);
    EXPECT_EQ(f.fetches, 0);

    EXPECT_EQ(f.coreVerdict(config), QString());
    f.setFlag("kenableIpv6StoreKey", true);  // a setting the route does not read
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.conversions, 2);
    EXPECT_NE(f.sink->secrets.at(1), f.sink->secrets.at(0));  // every build, a new secret
    EXPECT_EQ(rulesOf(f.config(), "route"), expectedRoute);   // a rebuild does not pile up rules
}

TEST(ConfigBuild, EveryProtocolAndTemplateRunsOnTheCore) {
    BuildFixture f;
    struct Case {
        const char *server;
        const char *dedicated;
        bool ui;
        bool ipv6;
        bool fakeIp;
        bool ads;
        bool chinaMode;
        const char *localDns;
        const char *remoteDns;
    };
    const Case cases[] = {
        {"NEW_TCP", "GRPC", false, false, true, false, false, nullptr, nullptr},
        {"GRPC", "UDP", true, true, false, true, false, "dhcp://auto", "https://doh.example/custom-query"},
        {"UDP", "TCP", false, true, true, true, true, "local", "tls://1.1.1.1:853"},
        {"TCP", "NEW_TCP", true, false, false, false, false, "https://[2606:4700::1111]:8443/dns-query", "quic://dns.example"},
    };
    for (const Case &c : cases) {
        f.setText("kServerProtocolKey426", c.server);
        f.setText("kDedicatedLineProtocolKey426", c.dedicated);
        f.setFlag("kuiEnableStoreKey", c.ui);
        f.setFlag("kenableIpv6StoreKey", c.ipv6);
        f.setFlag("kenableFakeIpStoreKey4.2.8", c.fakeIp);
        f.setFlag("kblockadsKey", c.ads);
        f.setFlag("kbackCNModeEnableStoreKey", c.chinaMode);
        QJsonObject dns;
        if (c.localDns) dns["selectLocalDns"] = c.localDns;
        if (c.remoteDns) dns["selectRemoteDns"] = c.remoteDns;
        f.setText("dnsSettingStoreKey4.2.8", QString::fromUtf8(QJsonDocument(dns).toJson()));
        ASSERT_TRUE(f.build()) << c.server << f.feedback->toasts.join('\n').toStdString();
        const QJsonObject config = f.config();
        EXPECT_EQ(f.coreVerdict(config), QString()) << c.server << "/" << c.dedicated;
        EXPECT_EQ(config["experimental"].toObject()["clash_api"].toObject().contains("external_ui"), c.ui);
    }
}

TEST(ConfigBuild, AFailedConversionKeepsThePreviousTextUnmergedAndItsController) {
    BuildFixture f;
    f.setList("keyIpDirectList", {"10.1.0.0/24"});
    ASSERT_TRUE(f.build());
    const QString built = f.text();
    f.assets = [](const QString &asset) -> std::optional<QString> {
        if (asset == OVSingboxConversion::kScriptAsset) return QStringLiteral("not a cipher text");
        return resourceAsset(asset);
    };
    // The assets are the same for a whole run of the app: a setting gives the build a reason.
    f.setFlag("kenableIpv6StoreKey", true);
    EXPECT_FALSE(f.build());
    EXPECT_EQ(f.text(), built);  // not merged a second time: the IP rule is there once
    ASSERT_EQ(f.feedback->toasts.size(), 1);
    EXPECT_TRUE(f.feedback->toasts[0].startsWith(failureText() + ":" + OVSingboxConversion::kScriptAsset))
        << f.feedback->toasts[0].toStdString();
    ASSERT_EQ(f.sink->urls.size(), 2);
    EXPECT_EQ(f.sink->secrets[1], f.sink->secrets[0]);
}

TEST(ConfigBuild, FreeNodesLeaveTheDedicatedLineWhateverTheCountryCase) {
    BuildFixture f;
    QJsonArray nodes = nodesWithAFreeDedicatedLine();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes[i].toObject();
        if (node["type"] == "1") {
            node["country"] = "US";
            nodes[i] = node;
        }
    }
    f.setNodes(nodes);
    ASSERT_TRUE(f.build());
    EXPECT_TRUE(membersOf(f.config(), "proxy-select").contains("[us] 198.51.100.41:8388"));
    EXPECT_FALSE(membersOf(f.config(), "iplc").contains("[us] 198.51.100.41:8388"));
}

TEST(ConfigBuild, FreeNodeTagsReadTheSameWhetherEveryNodeReadsOrNot) {
    const QJsonObject free{{"type", "1"}, {"fromType", "3"}, {"country", "US"}, {"ip", "198.51.100.41_anytls_8388_us"},
                           {"port", 8388}};
    const QJsonObject paid{{"type", "0"}, {"fromType", "3"}, {"country", "jp"}, {"ip", "198.51.100.7"}, {"port", 443}};
    const QJsonObject noPort{{"type", "1"}, {"fromType", "3"}, {"country", "de"}, {"ip", "198.51.100.9"}};
    struct Case {
        const char *name;
        QJsonArray nodes;
        bool everyNodeReads;
        QStringList tags;
    };
    const QList<Case> cases{
        {"readable", {free, paid}, true, {"[us] 198.51.100.41:8388"}},
        // A node without a port does not read: the tags come from the stored text itself.
        {"one node unreadable", {free, paid, noPort}, false, {"[us] 198.51.100.41:8388", "[de] 198.51.100.9"}},
        {"empty", {}, true, {}},
    };
    for (const Case &c : cases) {
        const DecodedNodeList decoded = NodeListCache::decodeNow(storedNodes(c.nodes));
        EXPECT_EQ(decoded.nodes.has_value(), c.everyNodeReads) << c.name;
        EXPECT_EQ(SingboxConfigBuilder::freeNodeTags(decoded), c.tags) << c.name;
    }
    EXPECT_THROW(SingboxConfigBuilder::freeNodeTags(NodeListCache::decodeNow("not a list")), ConfigPatchError);
}

TEST(ConfigBuild, EmptyNodeCacheFetchesTheListForThisBuildOnly) {
    BuildFixture f;
    f.setText(prefs::nodeList.key(), "[]");
    QJsonArray nodes = nodesWithAFreeDedicatedLine();
    f.fetchReply = QVariantMap{{"code", 200}, {"data", storedNodes(nodes)}};
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.fetches, 1);
    // Free nodes come from the stored list alone: with "[]" stored the free node stays.
    EXPECT_TRUE(membersOf(f.config(), "iplc").contains("[us] 198.51.100.41:8388"));
    EXPECT_EQ(prefs::nodeList.value(), "[]");

    // No reply at all: nothing changes, nothing shown.
    const QString before = f.text();
    f.fetchReply.reset();
    EXPECT_FALSE(f.build());
    EXPECT_EQ(f.text(), before);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
}

TEST(ConfigBuild, BadInputAnswersFalseWithTheToastAndKeepsTheText) {
    struct Case {
        const char *name;
        std::function<void(BuildFixture &)> spoil;
        const char *toastPart;
    };
    auto templateWithout = [](const char *key) {
        return [key](BuildFixture &f) {
            f.assets = [key](const QString &asset) -> std::optional<QString> {
                if (asset != OVSingboxConversion::kTemplateAsset) return resourceAsset(asset);
                QJsonObject t = QJsonDocument::fromJson(OVCommonUtils::ovDecryptStr(*resourceAsset(asset)).toUtf8()).object();
                t.remove(key);
                return OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(t).toJson()));
            };
        };
    };
    const Case cases[] = {
        {"template does not decipher", [](BuildFixture &f) {
             f.assets = [](const QString &a) -> std::optional<QString> {
                 return a == OVSingboxConversion::kTemplateAsset ? std::optional<QString>("@@") : resourceAsset(a);
             };
         }, "entemplate.dat"},
        {"script asset missing", [](BuildFixture &f) {
             f.assets = [](const QString &a) { return a == OVSingboxConversion::kScriptAsset ? std::nullopt : resourceAsset(a); };
         }, "enscript.dat"},
        {"script throws", [](BuildFixture &f) { f.assets = withScript("function toSingBox() { throw new Error('boom'); }"); }, "boom"},
        {"reply not an object", [](BuildFixture &f) { f.assets = withScript("function toSingBox() { return '[1,2]'; }"); }, "not a JSON object"},
        {"reply not text", [](BuildFixture &f) { f.assets = withScript("function toSingBox() { return undefined; }"); }, ""},
        {"template without inbounds", templateWithout("inbounds"), "inbounds"},
        {"template without dns", templateWithout("dns"), "dns"},
        {"no usable node", [](BuildFixture &f) {
             f.setNodes(QJsonArray{parse(R"({"ip":"no-port","country":"jp","port":"x","type":"0","fromType":"1"})")});
         }, "no usable node"},
    };
    for (const Case &c : cases) {
        BuildFixture f;
        ASSERT_TRUE(f.build()) << c.name;
        const QString built = f.text();
        c.spoil(f);
        // The assets are the same for a whole run of the app: a setting gives the build a reason.
        f.setFlag("kenableIpv6StoreKey", true);
        EXPECT_FALSE(f.build()) << c.name;
        EXPECT_EQ(f.text(), built) << c.name;
        ASSERT_EQ(f.feedback->toasts.size(), 1) << c.name;
        EXPECT_TRUE(f.feedback->toasts[0].startsWith(failureText() + ":")) << c.name;
        EXPECT_TRUE(f.feedback->toasts[0].contains(QString::fromUtf8(c.toastPart))) << c.name << ": " << f.feedback->toasts[0].toStdString();
    }
}

TEST(ConfigBuild, OddNodeListsBuildFromTheNodesThatCanBeUsed) {
    BuildFixture f;
    QJsonArray nodes;
    nodes.append(parse(R"({"ip":"192.0.2.1_wireguard_51820","country":"de","area":"Europe","port":51820,"type":"0","fromType":"1"})"));
    nodes.append(parse(R"({"ip":"192.0.2.2_anytls","country":"jp","area":"Asia","port":8443,"type":"0","fromType":"1"})"));
    nodes.append(parse(R"({"ip":"192.0.2.3_ss_0","country":"jp","area":"Asia","port":0,"type":"0","fromType":"1"})"));
    nodes.append(QJsonObject{{"ip", "192.0.2.4_trojan_443"}, {"country", "jp"}, {"area", QString::fromUtf8("亚洲")},
                             {"city", QString::fromUtf8("東京 \"1\"")}, {"port", 443}, {"type", "0"}, {"fromType", "1"}});
    // Texts JSON must escape, and replacement patterns, reach the configuration as they were.
    const QString oddCountry = QString::fromUtf8("X\"y\\z\t\u0001$&$'\u00e9");
    nodes.append(QJsonObject{{"ip", "192.0.2.5_anytls_443_hk"}, {"country", oddCountry}, {"area", "Asia"},
                             {"port", 443}, {"type", "0"}, {"fromType", "1"}});
    f.setNodes(nodes);
    ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
    const QString oddTag = QStringLiteral("[%1] 192.0.2.5:443").arg(oddCountry.toLower());
    EXPECT_EQ(membersOf(f.config(), "proxy-select"),
              QStringList({"[de] 192.0.2.1_wireguard_51820", "[jp] 192.0.2.2_anytls", "[jp] 192.0.2.4:443", oddTag}));
    EXPECT_EQ(membersOf(f.config(), "iplc"), QStringList{oddTag});
    QStringList tags;
    for (const QJsonValue &outbound : f.config()["outbounds"].toArray()) tags << outbound["tag"].toString();
    EXPECT_TRUE(tags.contains(oddTag)) << tags.join(' ').toStdString();
    EXPECT_EQ(f.coreVerdict(f.config()), QString());

    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(QJsonObject{{"ip", QStringLiteral("10.%1.%2.1_anytls_443_hk").arg(i / 250).arg(i % 250)},
                                {"country", "hk"}, {"area", "Asia"}, {"port", 443}, {"type", "0"}, {"fromType", "1"}});
    f.setNodes(many);
    ASSERT_TRUE(f.build());
    EXPECT_EQ(membersOf(f.config(), "proxy-select").size(), 5000);
    EXPECT_EQ(f.coreVerdict(f.config()), QString());
}

TEST(ConfigBuild, BuildsRequestedMeanwhileShareOneRerunWithTheNewestSettings) {
    BuildFixture f;
    QCoro::Task<bool> first = f.builder->generateSingboxConfig();
    // The first build waits on the host now; these come while it runs. A write is seen at once,
    // before it reaches the disk: waiting for it here would let the first build end.
    QCoro::Task<bool> firstWrite = SpUtil::putStringList("keyIpProxyList", {"1.1.1.1/32"});
    QCoro::Task<bool> second = f.builder->generateSingboxConfig();
    QCoro::Task<bool> secondWrite = SpUtil::putStringList("keyIpProxyList", {"9.9.9.9/32"});
    QCoro::Task<bool> third = f.builder->generateSingboxConfig();
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_TRUE(QCoro::waitFor(std::move(third)));
    QCoro::waitFor(std::move(firstWrite));
    QCoro::waitFor(std::move(secondWrite));
    EXPECT_EQ(f.conversions, 2);
    const QJsonArray rules = rulesOf(f.config(), "route");
    EXPECT_TRUE(rules.contains(parse(R"({"ip_cidr":["9.9.9.9/32"],"outbound":"proxy"})")));
    EXPECT_FALSE(rules.contains(parse(R"({"ip_cidr":["1.1.1.1/32"],"outbound":"proxy"})")));
}

// The rerun can end right behind the running build (here: signed out meanwhile, so it ends at
// once). The request that waited for it gets the rerun's answer, once.
TEST(ConfigBuild, ARequestMadeMeanwhileGetsTheRerunsAnswerWhenBothBuildsEndTogether) {
    BuildFixture f;
    QCoro::Task<bool> first = f.builder->generateSingboxConfig();
    QCoro::Task<bool> second = f.builder->generateSingboxConfig();
    f.user.setUserInfo(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(std::move(first)));
    EXPECT_FALSE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(f.conversions, 1);
}

// The session ends while a build runs: signed out, or signed in again (as another account, or
// as the same one, whose build then is the new session's to make).
TEST(ConfigBuild, ABuildWhoseSessionEndsMeanwhileIsDroppedAndItsWaitersWakeSafely) {
    struct Case {
        const char *name;
        std::optional<QString> uidAfter;  // none: signed out
    };
    const Case cases[] = {{"signed out", std::nullopt},
                          {"another account", QStringLiteral("2000002")},
                          {"the same account signed in again", QStringLiteral("1000001")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildFixture f;
        f.user.setToken(QStringLiteral("token-a"));
        ASSERT_EQ(f.user.userInfo()->uid, "1000001");
        QCoro::Task<bool> first = f.builder->generateSingboxConfig();
        // Waits for the rerun after the first: with no account left that rerun ends at once.
        QCoro::Task<bool> waiting = f.builder->generateSingboxConfig();
        const std::optional<OVUserInfo> account = f.user.userInfo();
        f.user.setToken(std::nullopt);
        f.user.setUserInfo(std::nullopt);
        if (c.uidAfter) {
            f.user.setToken(QStringLiteral("token-b"));
            std::optional<OVUserInfo> next = account;
            next->uid = *c.uidAfter;
            f.user.setUserInfo(next);
        }

        // The first caller gets what the last build of its run gave.
        EXPECT_EQ(QCoro::waitFor(std::move(first)), c.uidAfter.has_value());
        EXPECT_EQ(QCoro::waitFor(std::move(waiting)), c.uidAfter.has_value());
        ASSERT_TRUE(waitSettled());  // what is still queued has run: no failure shown meanwhile
        EXPECT_TRUE(f.feedback->toasts.isEmpty()) << f.feedback->toasts.join('\n').toStdString();
        if (c.uidAfter) {
            // Only the new session's build is stored and hands on its controller.
            ASSERT_EQ(f.sink->urls.size(), 1);
            for (const QJsonValue &o : f.config()["outbounds"].toArray())
                if (o.toObject()["type"] == "anytls") EXPECT_EQ(o.toObject()["password"], *c.uidAfter);
        } else {
            EXPECT_FALSE(QCoro::waitFor(f.user.config()).has_value());
            EXPECT_TRUE(f.sink->urls.isEmpty());
        }
    }
}

// The start's user-info refresh and its node list each ask for a build; at tens of thousands of
// nodes one takes seconds. A build from the inputs of the stored configuration keeps it; any
// input that changed builds again.
TEST(ConfigBuild, ABuildFromTheStoredConfigurationsInputsKeepsIt) {
    struct Case {
        const char *name;
        std::function<void(BuildFixture &)> change;
        bool builds;
    };
    const QJsonArray nodes = serviceFixture().value("nodes").toArray();
    const QJsonObject account = serviceFixture().value("accounts").toArray().at(0).toObject();
    const auto withAccount = [account](const char *key, const char *value) {
        QJsonObject changed = account;
        changed.insert(QLatin1String(key), QLatin1String(value));
        return OVUserInfo::fromJson(changed);
    };
    const Case cases[] = {
        {"nothing", [](BuildFixture &) {}, false},
        {"the same node list stored again", [nodes](BuildFixture &f) { f.setNodes(nodes); }, false},
        {"another node list", [nodes](BuildFixture &f) {
             QJsonArray fewer = nodes;
             fewer.removeFirst();
             f.setNodes(fewer);
         }, true},
        {"a routing list", [](BuildFixture &f) { f.setList("keyIpProxyList", {"9.9.9.9/32"}); }, true},
        {"a patch setting", [](BuildFixture &f) { f.setFlag("kenableIpv6StoreKey", true); }, true},
        {"the account's handshake domain",
         [withAccount](BuildFixture &f) { f.user.setUserInfo(withAccount("handshakeDomain", "hs.example")); }, true},
        {"another account", [withAccount](BuildFixture &f) { f.user.setUserInfo(withAccount("uid", "2000002")); }, true},
        {"the configuration replaced meanwhile", [](BuildFixture &f) { f.user.setSingboxConfigString(QStringLiteral("{}")); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildFixture f;
        f.setNodes(nodes);
        ASSERT_TRUE(f.build());
        const QString first = f.text();
        const quint64 version = f.user.configVersion();
        c.change(f);
        ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
        // Every build hands the controller on; a new build comes with a new secret.
        ASSERT_EQ(f.sink->secrets.size(), 2);
        EXPECT_EQ(f.sink->secrets[1] != f.sink->secrets[0], c.builds);
        EXPECT_EQ(f.text() != first, c.builds);
        EXPECT_EQ(f.user.configVersion() != version, c.builds);
        EXPECT_EQ(f.coreVerdict(f.config()), QString());
        EXPECT_EQ(f.conversions, 2);  // the rule sets are refreshed either way
    }
}

TEST(ConfigBuild, NoUidNoBuild) {
    BuildFixture f;
    f.user.setUserInfo(std::nullopt);
    EXPECT_FALSE(f.build());
    EXPECT_EQ(f.conversions, 0);
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    EXPECT_FALSE(QCoro::waitFor(f.user.config()).has_value());
}

TEST(ConfigBuild, ControllerHandedOnBoundToLoopbackAndMissingPieces) {
    struct Case {
        const char *clashApi;  // the converted configuration's "clash_api", or null for none
        bool built;
        QStringList urls;
    };
    const Case cases[] = {
        {R"({"external_controller":"127.0.0.1:9090"})", true, {"http://127.0.0.1:9090"}},
        {R"({"external_controller":"https://127.0.0.1:9090"})", true, {"http://127.0.0.1:9090"}},
        {R"({"external_controller":"0.0.0.0:9090"})", true, {"http://127.0.0.1:9090"}},
        {R"({})", true, {}},
        {R"({"external_controller":7})", false, {}},
        {nullptr, false, {}},
    };
    for (const Case &c : cases) {
        BuildFixture f;
        // The conversion's controller patch rewrites what it can read; the script here answers a
        // configuration the way a foreign template would shape it.
        QJsonObject t = QJsonDocument::fromJson(OVCommonUtils::ovDecryptStr(*resourceAsset(OVSingboxConversion::kTemplateAsset)).toUtf8()).object();
        if (c.clashApi) t["experimental"] = QJsonObject{{"clash_api", parse(c.clashApi)}};
        else t.remove("experimental");
        const QString script = QStringLiteral("function toSingBox() { var t = %1; t.outbounds.forEach(function (o) {"
                                              " if (o.outbounds && o.outbounds.length === 0) o.outbounds = ['direct']; });"
                                              " return JSON.stringify(t); }")
                                   .arg(QString::fromUtf8(QJsonDocument(t).toJson(QJsonDocument::Compact)));
        f.assets = withScript(script);
        EXPECT_EQ(f.build(), c.built) << c.clashApi;
        // A readable address is bound to the loopback address in the core's own form.
        EXPECT_EQ(f.sink->urls, c.urls) << c.clashApi;
        EXPECT_EQ(f.feedback->toasts, c.built ? QStringList() : QStringList{failureText()}) << c.clashApi;
    }
}

TEST(ConfigBuild, AMergeFailureKeepsWhatTheConversionStored) {
    BuildFixture f;
    f.assets = [](const QString &asset) -> std::optional<QString> {
        if (asset != OVSingboxConversion::kTemplateAsset) return resourceAsset(asset);
        QJsonObject t = QJsonDocument::fromJson(OVCommonUtils::ovDecryptStr(*resourceAsset(asset)).toUtf8()).object();
        QJsonObject route = t["route"].toObject();
        route.remove("rules");  // the conversion's patches do without it, the merge cannot
        t["route"] = route;
        return OVCommonUtils::oveEncryptStr(QString::fromUtf8(QJsonDocument(t).toJson()));
    };
    f.setList("keyDomainList", {"d.example"});
    EXPECT_FALSE(f.build());
    EXPECT_EQ(f.feedback->toasts, QStringList{failureText()});
    const QJsonObject config = f.config();
    EXPECT_EQ(config["inbounds"].toArray().at(0).toObject()["interface_name"], "utun19827");  // the converted text
    EXPECT_FALSE(rulesOf(config, "dns").contains(parse(R"({"domain_suffix":["d.example"],"server":"local"})")));
    EXPECT_TRUE(f.sink->urls.isEmpty());
}

// An account with tens of thousands of nodes on a machine busy with other work: the conversion
// takes longer by the clock, and never fails for it.
TEST(ConfigBuild, ALargeListBuildsOnABusyMachine) {
    BuildFixture f;
    // The host's conversion worker shares a processor with four loops; the App's side of the
    // build keeps the others.
    const pid_t worker = conversionThread(f.host);
    ASSERT_NE(worker, 0);
    BusyProcessor busy(worker, 4, std::chrono::seconds(600));

    constexpr int kNodes = 20000;
    const char *const areas[] = {"Asia", "Europe", "America", "Oceania"};
    const char *const countries[] = {"hk", "de", "us", "au"};
    QStringList nodes;
    for (int i = 0; i < kNodes; ++i) {
        const QString host = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        nodes << QStringLiteral(R"({"area":"%1","country":"%2","fromType":"1","city":"City %3","ip":"%4","countryName":"C",)"
                                R"("type":"0","nodeType":"0","port":443,"functionType":"1,4","delay":50,"streamingNUM":0})")
                     .arg(QLatin1String(areas[i % 4]), QLatin1String(countries[i % 4]), QString::number(i),
                          host + (i % 2 ? QStringLiteral("_trojan_443") : QStringLiteral("_anytls_443_hk")));
    }
    QCoro::waitFor(prefs::nodeList.set(OVCommonUtils::oveEncryptStr(u'[' + nodes.join(u',') + u']')));
    ASSERT_TRUE(f.build()) << f.feedback->toasts.join('\n').toStdString();
    EXPECT_TRUE(f.feedback->toasts.isEmpty());
    qsizetype servers = 0;
    for (const QJsonValue &o : f.config().value("outbounds").toArray())
        if (o.toObject().value("tag").toString().startsWith(u'[')) ++servers;
    EXPECT_EQ(servers, kNodes);
}
