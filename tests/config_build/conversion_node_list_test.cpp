// The node list the conversion script is handed: only the fields it reads, and the shipped script
// converting it exactly as it converts the whole list, odd nodes included.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "host/config_conversion_runner.h"
#include "orvane/pages/node_list/node_list_cache.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/conversion_node_list.h"
#include "orvane/utils/ov_singbox_conversion.h"
#include "tests/config_build/build_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The raw text goes along with the parsed nodes because it is itself the answer when it is no list
// that the script could parse.
QString handedOver(const QString &json) { return ConversionNodeList::of(json, NodeListDecoder::parseJson(json)); }

QString sourceText(const char *path) {
    QFile file(QStringLiteral(OV_SOURCE_DIR "/") + QLatin1String(path));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The shipped script over `nodeList`: its text, or its error.
QString converted(const QString &nodeList, const QString &mode, const QString &ptType) {
    // Everything except the list, the mode and ptType is fixed, so two calls with the same mode
    // and ptType can differ only through the list.
    host::ConversionRequest request;
    request.injectJS = sourceText("orvane/assets/sbin/convert.js");
    request.sampleJsoan = OVSingboxConversion::withoutWhiteSpace(sourceText("orvane/assets/sbin/template.json"));
    request.nodeList = nodeList;
    request.uuid = QStringLiteral("0b5e-uuid");
    request.mode = mode;
    request.convertIplc = true;
    request.ptType = ptType;
    request.handshakeDomain = QStringLiteral("hs.example.com");
    const host::ConversionOutcome outcome = host::ConfigConversionRunner::run(request, host::ConversionLimits{});
    // A failed run becomes text too, with a prefix. Two lists can then be compared even when the
    // script refuses both, and the error messages have to match as well.
    return outcome.failed ? QStringLiteral("failed: ") + outcome.errorMessage : outcome.result;
}

}  // namespace

TEST(ConversionNodeList, KeepsOnlyTheFieldsTheScriptReads) {
    struct Case {
        const char *name;
        QString json;
        QString expected;
    };
    // Stands for "the input comes back unchanged"; the loop below puts the case's own text in its
    // place.
    const QString same = QStringLiteral("<same>");
    // Kept keys come out in alphabetical order, because QJsonObject sorts them: ip, country, port,
    // area in the input become area, country, ip, port. Values keep their kind, so the port "0443"
    // stays a text with its leading zero. Text that JSON.parse refuses is passed on untouched, so
    // the script meets the same input as before.
    const Case cases[] = {
        {"a node", R"([{"city":"C","area":"Asia","ip":"10.0.0.1_anytls_443_hk","country":"HK","port":443,"delay":40}])",
         R"([{"area":"Asia","country":"HK","ip":"10.0.0.1_anytls_443_hk","port":443}])"},
        {"missing fields stay missing", R"([{"ip":"10.0.0.1"},{}])", R"([{"ip":"10.0.0.1"},{}])"},
        {"values of any kind stay as they are",
         R"([{"ip":null,"port":"0443","country":7,"area":{"a":[1,2.5,"x"]}}])",
         R"([{"area":{"a":[1,2.5,"x"]},"country":7,"ip":null,"port":"0443"}])"},
        {"elements that are no node", R"([null,3,"text",[1],{"ip":"a"}])", R"([null,3,"text",[1],{"ip":"a"}])"},
        {"escapes and other scripts", R"([{"ip":"a\"b\\c\u00e9\ud83d\ude00","country":"日本"}])",
         QString::fromUtf8(R"([{"country":"日本","ip":"a\"b\\cé😀"}])")},
        {"an empty list", "[]", "[]"},
        {"no list", R"({"ip":"10.0.0.1"})", same},
        {"no JSON", "not a list", same},
        {"an unknown escape JSON.parse refuses", R"([{"ip":"a\qb"}])", same},
        {"a raw tab JSON.parse refuses", QStringLiteral("[{\"ip\":\"a\tb\"}]"), same},
        {"a raw line break JSON.parse refuses", QStringLiteral("[{\"ip\":\"a\nb\"}]"), same},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handedOver(c.json), c.expected == same ? c.json : c.expected);
    }
}

TEST(ConversionNodeList, TheScriptConvertsItAsItConvertsTheWholeList) {
    // Builds a node with five fields the script does not read, plus the four it does.
    const auto node = [](const QJsonValue &area, const QJsonValue &country, const QJsonValue &ip, const QJsonValue &port) {
        QJsonObject made{{"type", "0"}, {"fromType", "1"}, {"city", "C"}, {"nodeType", "0"}, {"functionType", "1"}};
        for (const auto &[key, value] : {std::pair{"area", area}, {"country", country}, {"ip", ip}, {"port", port}})
            if (!value.isUndefined()) made.insert(QLatin1String(key), value);
        return made;
    };
    // The odd nodes follow the fixture's regular ones in a single list, so one conversion has to
    // cope with all of them together.
    QJsonArray odd = serviceFixture().value("nodes").toArray();
    odd.append(node("Asia", "CN", "192.0.2.7_trojan_8443", "8443"));
    odd.append(node("Europe", "de", "192.0.2.8", 9443));
    odd.append(node("Europe", "DE", "192.0.2.8", "9443"));  // the same tag again
    odd.append(node("Africa", "za", "192.0.2.10_xhttp_443_eu", 443));
    odd.append(node(QJsonValue::Undefined, QJsonValue::Undefined, "192.0.2.13", 443));  // no area, no country
    odd.append(node(5, 7, "192.0.2.14", 443.0));                                       // numbers where texts go
    odd.append(node("Asia", "jp", QJsonValue::Null, 443));                             // no address
    odd.append(node("Asia", "jp", "192.0.2.15", QJsonValue::Undefined));               // no port
    odd.append(node("Asia", "jp", "192.0.2.16:70000", "x"));
    odd.append(QJsonValue::Null);
    odd.append(42);
    const QString whole = QString::fromUtf8(QJsonDocument(odd).toJson(QJsonDocument::Compact));
    // Besides the full list these are the edges: an empty list, a list without a node, an object
    // instead of a list, and a text with a raw tab that JSON.parse refuses.
    const QString lines[] = {whole, QStringLiteral("[]"), QStringLiteral("[null,1]"), QStringLiteral("{}"),
                             QStringLiteral("[{\"ip\":\"a\tb\"}]")};
    for (const QString &list : lines) {
        SCOPED_TRACE(list.left(60).toStdString());
        for (const auto &[mode, ptType] : {std::pair{"anytls", "vless"}, {"hy2", "vlessGrpc"}}) {
            // The script's own output for the untrimmed list is the yardstick, so no stored result
            // has to be kept up to date when the script or the template changes.
            const QString expected = converted(list, QLatin1String(mode), QLatin1String(ptType));
            EXPECT_EQ(converted(handedOver(list), QLatin1String(mode), QLatin1String(ptType)), expected);
        }
    }
    // Handing the whole list back unchanged would pass every comparison above. This makes sure the
    // list really shrinks: a list of 4000 characters has to come out below 2000.
    EXPECT_LT(handedOver(whole).size(), whole.size() / 2);
}

TEST(ConversionNodeList, TheCacheMakesItWithTheDecoding) {
    const QJsonArray nodes = serviceFixture().value("nodes").toArray();
    const QString json = QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact));
    // The cache gets the nodes in their stored form, yet its result has to equal the one made
    // directly from the same nodes as compact JSON.
    EXPECT_EQ(NodeListCache::decodeNow(storedNodes(nodes)).conversionNodes, handedOver(json));
    // Text that is no list passes through the cache unchanged, and a null string gives an empty
    // result.
    EXPECT_EQ(NodeListCache::decodeNow(QStringLiteral("not a list")).conversionNodes, QStringLiteral("not a list"));
    EXPECT_TRUE(NodeListCache::decodeNow(QString()).conversionNodes.isEmpty());
}
