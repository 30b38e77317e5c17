/*
 * Checks how one node is read from the service's JSON and written back. Some fields turn any value
 * into text, while others demand the right kind and otherwise fail the node with an error
 * beginning with the field's name. Written output has a fixed key order and must read back to the
 * same text.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/pages/node_list/node_model.h"

using ov::NodeModel;

namespace {
// Malformed JSON becomes an empty object, so it fails as a missing port and not as a parse error.
std::optional<NodeModel> readNode(const char *json, QString *error = nullptr) {
    return NodeModel::fromJson(QJsonDocument::fromJson(json).object(), error);
}
}  // namespace

TEST(NodeModel, DefaultIsTheSmartNodeWrittenInTheFixedKeyOrder) {
    EXPECT_EQ(NodeModel().toJson().toJson(),
              R"({"area":"Smart Mode","country":"","fromType":"","port":443,"city":"Smart Mode","ip":"",)"
              R"("countryName":"Auto-select Server","functionType":"","type":"0","nodeType":"0",)"
              R"("delayImg":"new_node_list/net_signal_good.svg","delay":-1,"streamingNUM":0,)"
              R"("countryImg":"assets/country_flag/SMODE.png","functionTypeImgs":[]})");
}

TEST(NodeModel, ServiceElementReadsTextFormsAndDefaults) {
    // Two rules meet here. City, ip, area and the like take the text form of whatever is there, so
    // 7 gives "7" and both null and a missing key give "null". Fields such as functionType, delay
    // and countryImg fall back to their defaults when absent.
    const auto node = readNode(R"({"port":443,"country":"JP","city":7,"ip":null,"type":1.5,"nodeType":true})");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->country(), "JP");
    EXPECT_EQ(node->city(), "7");
    EXPECT_EQ(node->ip(), "null");
    EXPECT_EQ(node->area(), "null") << "a missing key gives the text null";
    EXPECT_EQ(node->countryName(), "null");
    EXPECT_EQ(node->type(), "1.5");
    EXPECT_EQ(node->nodeType(), "true");
    EXPECT_EQ(node->functionType(), "");
    EXPECT_EQ(node->streamingNUM(), 0);
    EXPECT_EQ(node->delay(), -1);
    EXPECT_EQ(node->countryImg(), "assets/country_flag/SMODE.png");
    EXPECT_EQ(node->delayImg(), "new_node_list/net_signal_good.svg");
    EXPECT_TRUE(node->functionTypeImgs().isEmpty());
}

TEST(NodeModel, FeatureImagesKeepTheirElementsTextForms) {
    // Elements follow the same text rule, so the null stays in the list as "null" and the
    // positions do not shift.
    const auto node = readNode(R"({"port":1,"functionTypeImgs":["a.png",2,null]})");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->functionTypeImgs(), (QStringList{"a.png", "2", "null"}));
}

TEST(NodeModel, ValuesOfTheWrongKindFailTheNode) {
    // Port is the one required key; the others may be absent but not of the wrong kind.
    // 9223372036854775808 is one more than the largest signed 64-bit integer, so it fails although
    // it is whole, and -1e20 falls below the smallest.
    const std::pair<const char *, const char *> cases[] = {
        {R"({})", "port"},
        {R"({"port":null})", "port"},
        {R"({"port":"443"})", "port"},
        {R"({"port":443.5})", "port"},
        {R"({"port":1e300})", "port"},
        {R"({"port":9223372036854775808})", "port"},
        {R"({"port":[443]})", "port"},
        {R"({"port":443,"delay":-1e20})", "delay"},
        {R"({"port":443,"functionType":1})", "functionType"},
        {R"({"port":443,"delay":"5"})", "delay"},
        {R"({"port":443,"streamingNUM":true})", "streamingNUM"},
        {R"({"port":443,"countryImg":1})", "countryImg"},
        {R"({"port":443,"delayImg":[]})", "delayImg"},
        {R"({"port":443,"functionTypeImgs":"a"})", "functionTypeImgs"},
    };
    for (const auto &[json, field] : cases) {
        QString error;
        EXPECT_FALSE(readNode(json, &error)) << json;
        EXPECT_TRUE(error.startsWith(QString(field) + ":")) << json << " -> " << error.toStdString();
    }
}

TEST(NodeModel, WrittenNodeReadsBackUnchanged) {
    // All fifteen fields get a value other than their default, so one lost in writing or reading
    // would show. The quotes in the city and the Chinese country name also exercise escaping and
    // UTF-8.
    NodeModel node;
    node.area = "Europe";
    node.country = "DE";
    node.fromType = "4";
    node.port = 65535;
    node.city = "Frankfurt \"1\"";
    node.ip = "5.6.7.8_xhttp_8443";
    node.countryName = "德国";
    node.functionType = "1";
    node.streamingNUM = 2;
    node.type = "1";
    node.nodeType = "3";
    node.functionTypeImgs = {"x"};
    node.countryImg = "https://web.example/country/DE.png";
    node.delayImg = "other.svg";
    // Zero is a real delay here and must not be replaced by the default of -1.
    node.delay = 0;
    const QByteArray written = node.toJson().toJson();
    const auto back = NodeModel::fromJson(QJsonDocument::fromJson(written).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().toJson(), written);
}
