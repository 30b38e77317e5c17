/*
 * Checks that a node list decodes from enciphered or plain text, that it succeeds or fails as a
 * whole, and that repeated texts share memory. NodeListDecoder::decode takes the text without
 * being told its form and gives either all nodes in order or nothing, with an error that says
 * where reading stopped.
 */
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
    // The same list is passed in both forms with no flag, so decode has to tell them apart by
    // itself.
    for (const QString &text : {OVCommonUtils::oveEncryptStr(plain), plain}) {
        const auto nodes = NodeListDecoder::decode(text);
        ASSERT_TRUE(nodes);
        ASSERT_EQ(nodes->size(), 2);
        EXPECT_EQ(nodes->at(0).ip(), "a");
        EXPECT_EQ(nodes->at(1).port(), 8443);
    }
    // An empty list is a success with no nodes, distinct from the missing result of a failure.
    EXPECT_TRUE(NodeListDecoder::decode("[]")->isEmpty());
}

TEST(NodeListDecoder, AnyUnreadablePartFailsTheWholeList) {
    // Positions count from zero: with two good nodes before it, the bad port is reported as "node
    // 2". Where only "node list: " is given, the rest of the message is left open. The enciphered
    // cases show that content is checked equally after deciphering.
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

// Texts that many nodes repeat are held once for the whole list, not once per node; every
// node still reads what the service sent.
TEST(NodeListDecoder, RepeatedTextsAreHeldOnceForTheList) {
    // Nodes one and two agree in all but ip and city, while the third differs in area, country and
    // type yet has the same delayImg. That allows both sharing and separate values to be checked
    // in one list.
    const QString plain = QStringLiteral(
        R"([{"port":443,"ip":"a","city":"A","area":"Asia","country":"jp","countryName":"Japan","type":"0",)"
        R"("nodeType":"0","fromType":"1","functionType":"1,4","countryImg":"jp.png","delayImg":"good.svg",)"
        R"("functionTypeImgs":["x.png"]},)"
        R"({"port":443,"ip":"b","city":"B","area":"Asia","country":"jp","countryName":"Japan","type":"0",)"
        R"("nodeType":"0","fromType":"1","functionType":"1,4","countryImg":"jp.png","delayImg":"good.svg",)"
        R"("functionTypeImgs":["x.png"]},)"
        R"({"port":443,"ip":"c","city":"C","area":"Europe","country":"de","countryName":"Germany","type":"1",)"
        R"("nodeType":"0","fromType":"1","functionType":"1","countryImg":"de.png","delayImg":"good.svg"}])");
    const auto nodes = NodeListDecoder::decode(plain);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 3);
    const ov::NodeModel &first = nodes->at(0), &second = nodes->at(1), &third = nodes->at(2);
    // isSharedWith compares storage, not content, so two equal strings with buffers of their own
    // would fail here.
    EXPECT_TRUE(first.area().isSharedWith(second.area()));
    EXPECT_TRUE(first.country().isSharedWith(second.country()));
    EXPECT_TRUE(first.countryName().isSharedWith(second.countryName()));
    EXPECT_TRUE(first.countryImg().isSharedWith(second.countryImg()));
    // The third node shares with the first, so reuse spans the whole list and does not depend on
    // the other fields matching.
    EXPECT_TRUE(first.delayImg().isSharedWith(third.delayImg()));
    EXPECT_TRUE(first.functionType().isSharedWith(second.functionType()));
    // The image list itself is shared, not just the strings in it.
    EXPECT_TRUE(first.functionTypeImgs().isSharedWith(second.functionTypeImgs()));
    // Equal texts only: the rest keep their own values.
    EXPECT_EQ(third.area(), "Europe");
    EXPECT_EQ(third.type(), "1");
    EXPECT_EQ(first.type(), "0");
    EXPECT_EQ(third.functionType(), "1");
    // This node sent no images and must not pick up those of the nodes before it.
    EXPECT_TRUE(third.functionTypeImgs().isEmpty());
    EXPECT_EQ(second.ip(), "b");
    EXPECT_EQ(second.city(), "B");
}
