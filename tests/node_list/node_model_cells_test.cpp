/*
 * Checks how the fields of a NodeModel behave as watched values: a changed value reaches its
 * watchers, a copy starts with none, and a watch ends with its context object. It also pins node
 * equality, which ignores the city, and the sharing of node objects between lists through shared
 * pointers. The last test fixes what a default-built node holds.
 */
#include <QObject>

#include <gtest/gtest.h>

#include "orvane/pages/node_list/node_model.h"

using namespace ov;

namespace {

TEST(NodeModelCells, ASetNotifiesItsWatchersOnlyWhenTheValueChanges) {
    QObject context;
    NodeModel node;
    int delayImgChanges = 0;
    int cityChanges = 0;
    node.delayImg.watch(&context, [&] { ++delayImgChanges; });
    node.city.watch(&context, [&] { ++cityChanges; });
    node.delayImg = QStringLiteral("new_node_list/net_signal_bad.svg");
    node.delayImg = QStringLiteral("new_node_list/net_signal_bad.svg");  // equal: nobody told
    // Edits the list in place. Neither counter watches this field, so both stay put, and the entry
    // gives the copy below something to carry over.
    node.functionTypeImgs.modify([](QStringList &images) { images << "a"; });
    EXPECT_EQ(delayImgChanges, 1);
    EXPECT_EQ(cityChanges, 0) << "each field has its own watchers";

    // A copy takes the values, not the watchers.
    NodeModel copy = node;
    copy.delayImg = QStringLiteral("x.svg");
    EXPECT_EQ(delayImgChanges, 1);
    EXPECT_EQ(copy.functionTypeImgs(), QStringList{"a"});

    // Watching ends with the context.
    {
        QObject shortLived;
        node.isTesting.watch(&shortLived, [&] { ++cityChanges; });
    }
    // Had the watch outlived its context, this write would raise cityChanges, still 0 here, to 1.
    node.isTesting = true;
    EXPECT_EQ(cityChanges, 0);
}

TEST(NodeModelCells, NodesAreTheSameNodeByAddressAndListsShareObjects) {
    NodeModel a;
    a.ip = QStringLiteral("1.2.3.4_trojan_443");
    a.city = QStringLiteral("东京");
    NodeModel b;
    b.ip = QStringLiteral("1.2.3.4_trojan_443");
    b.city = QStringLiteral("大阪");
    EXPECT_TRUE(a == b);
    b.ip = QStringLiteral("1.2.3.5_trojan_443");
    EXPECT_FALSE(a == b);

    // A head's subNodes hold the very member objects: a change through one list shows in all.
    auto head = std::make_shared<NodeModel>(a);
    auto member = std::make_shared<NodeModel>(b);
    head->subNodes = NodeList{head, member};
    NodeList favourites{member};
    QObject context;
    int heard = 0;
    // The watch goes in through the head's list and the write through favourites, so heard reaches
    // 1 only if both hold one object.
    head->subNodes()[1]->delayImg.watch(&context, [&] { ++heard; });
    favourites.first()->delayImg = QStringLiteral("new_node_list/net_signal_nor.svg");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(head->subNodes().at(1)->delayImg(), "new_node_list/net_signal_nor.svg");
    head->subNodes = NodeList{};  // the head lists itself: let go, as a replaced grouping does
}

TEST(NodeModelCells, TheDefaultIsTheSmartNode) {
    const NodeModel smart;
    EXPECT_TRUE(smart.isSmart());
    EXPECT_EQ(smart.city(), "Smart Mode");
    EXPECT_EQ(smart.port(), 443);
    EXPECT_EQ(smart.delay(), -1);
    EXPECT_FALSE(smart.isFree());
    EXPECT_FALSE(smart.isCustom());
    EXPECT_TRUE(smart.subNodes().isEmpty());
}

}  // namespace
