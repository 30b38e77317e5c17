#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/ov_common_utils.h"

using ov::NodeListDecoder;
using ov::OVCommonUtils;

TEST(NodeListDecoder, EncipheredAndPlainListsDecodeInOrder) {
    const QString plain = R"([{"port":443,"ip":"a","city":"A"},{"port":8443,"ip":"b","city":"B"}])";
    for (const QString &text : {OVCommonUtils::oveEncryptStr(plain), plain}) {
        const auto nodes = NodeListDecoder::decode(text);
        ASSERT_TRUE(nodes);
        ASSERT_EQ(nodes->size(), 2);
        EXPECT_EQ(nodes->at(0).ip(), "a");
        EXPECT_EQ(nodes->at(1).port(), 8443);
    }
    EXPECT_TRUE(NodeListDecoder::decode("[]")->isEmpty());
}

TEST(NodeListDecoder, AnyUnreadablePartFailsTheWholeList) {
    const std::pair<QString, const char *> cases[] = {
        {"", "node list: "},
        {"not json", "node list: "},
        {R"({"port":443})", "node list: expected a list"},
        {OVCommonUtils::oveEncryptStr(R"("text")"), "node list: "},
        {R"([{"port":443},7])", "node 1: expected a map"},
        {R"([{"port":443},{"port":443},{"port":"443"}])", "node 2: port: expected a whole number"},
        {OVCommonUtils::oveEncryptStr(R"([{"ip":"x"}])"), "node 0: port: expected a whole number"},
    };
    for (const auto &[text, error] : cases) {
        QString seen;
        EXPECT_FALSE(NodeListDecoder::decode(text, &seen)) << text.toStdString();
        EXPECT_TRUE(seen.startsWith(error)) << text.toStdString() << " -> " << seen.toStdString();
    }
}
