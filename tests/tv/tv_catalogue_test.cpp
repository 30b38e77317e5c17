/*
 * Checks how a raw node list becomes one best node per country, an overall pick, letter groups,
 * flags and stored lists. The first tests call TvBestNodes directly, where score rates one text of
 * feature codes and elect picks among nodes by such ratings. The TvCatalogue tests run a whole
 * load: FakeRequests supplies or refuses the list, make registers a TVSearchLogic on it, and
 * onInit does the work. Preferences, the web list and the time zone flag are shared by the whole
 * process, so SetUp resets them before a load.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#include "orvane/TV/search/tv_best_nodes.h"
#include "orvane/TV/widgets/tv_flag_image.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/node_list/node_list_decoder.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/ov_assets.h"
#include "tests/tv/tv_fixture.h"

namespace ov::test {
namespace {

// Without an ip the node is named after its country and codes, so node("jp", "Japan", "1,2") gets
// "jp-1,2" and a test can tell from the ip which node won. Nodes with the same country and codes
// would share that ip, so a test that has to tell them apart passes its own.
NodePtr node(const QString &country, const QString &name, const QString &functionType = {},
             const QString &ip = {}, const QString &city = {}) {
    auto n = std::make_shared<NodeModel>();
    n->country = country;
    n->countryName = name;
    n->functionType = functionType;
    n->ip = ip.isEmpty() ? country + QStringLiteral("-") + functionType : ip;
    n->city = city;
    n->fromType = QStringLiteral("1");
    return n;
}

QStringList ipsOf(const NodeList &list) {
    QStringList ips;
    for (const NodePtr &n : list) ips << n->ip();
    return ips;
}

// One row: the codes, whether the China rule applies, and the score expected for that pair.
struct ScoreCase {
    const char *functionType;
    bool china;
    int score;
};

class TvScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(TvScores, CountFeatureCodesAsTexts) {
    EXPECT_EQ(TvBestNodes::score(QString::fromLatin1(GetParam().functionType), GetParam().china), GetParam().score);
}

// Separators do not matter: "14" scores 2 just as "1,4" does. A "333" brings the score to 0
// outside China, even beside a code that counts, while in China "1,333" still gets 1 for its "1"
// and "333" alone gets 0.
INSTANTIATE_TEST_SUITE_P(Table, TvScores,
                         ::testing::Values(ScoreCase{"1,4", false, 2}, ScoreCase{"1,4", true, 2},
                                           ScoreCase{"14", false, 2}, ScoreCase{"333", false, 0},
                                           ScoreCase{"333", true, 0}, ScoreCase{"1,333", false, 0},
                                           ScoreCase{"1,333", true, 1}, ScoreCase{"1,2,4", false, 3},
                                           ScoreCase{"", false, 0}));

struct PickCase {
    QList<const char *> functionTypes;  // one country each, scores by codes
    int pick;
};

class TvOverallPick : public ::testing::TestWithParam<PickCase> {};

// Three different countries make each node the best of its own, so the pick is decided by the
// scores alone. The comparison is between shared pointers: elect has to hand back the very node it
// was given, not an equal copy.
TEST_P(TvOverallPick, IsTheLastWhenItScoresHighestElseTheFirstHighest) {
    NodeList nodes;
    const QStringList countries{"jp", "us", "de"};
    for (int i = 0; i < GetParam().functionTypes.size(); ++i) {
        nodes << node(countries[i], countries[i], QString::fromLatin1(GetParam().functionTypes[i]));
    }
    const TvBestNodes::Result result = TvBestNodes::elect(nodes, false);
    ASSERT_EQ(result.best.size(), 3);
    EXPECT_EQ(result.pick, nodes[GetParam().pick]);
}

// Scores 2,3,1 pick the second; 3,1,3 the third; 3,1,2 the first.
INSTANTIATE_TEST_SUITE_P(Table, TvOverallPick,
                         ::testing::Values(PickCase{{"1,2", "1,2,4", "1"}, 1}, PickCase{{"1,2,4", "1", "1,2,4"}, 2},
                                           PickCase{{"1,2,4", "1", "1,2"}, 0}));

// In "hk" the first node, a, stands for the country although others carry "555"; b and e become
// its sub-nodes in list order, and d, without that code, appears in neither list. "jp" has no such
// node, so its score decides: f with 2 beats c with 1.
TEST(TvElection, CountryWith555NodesIsItsFirstNodeWithThemAsSubNodes) {
    const NodeList nodes{node("hk", "Hong Kong", "1,2,4", "a"), node("hk", "Hong Kong", "555", "b"),
                         node("jp", "Japan", "1", "c"),         node("hk", "Hong Kong", "4", "d"),
                         node("hk", "Hong Kong", "555,1", "e"), node("jp", "Japan", "1,2", "f")};
    nodes[0]->streamingNUM = 7;  // as read: a "555" country is not scored
    const TvBestNodes::Result result = TvBestNodes::elect(nodes, false);
    EXPECT_EQ(ipsOf(result.best), (QStringList{"a", "f"}));
    EXPECT_EQ(ipsOf(nodes[0]->subNodes()), (QStringList{"b", "e"}));
    EXPECT_EQ(nodes[0]->streamingNUM(), 7);
    // The score of "1,2" is written back into the elected node itself, so the nodes passed to
    // elect are changed by it.
    EXPECT_EQ(nodes[5]->streamingNUM(), 2);
    // Run again (the second pass of a load): the sub-nodes are not doubled.
    TvBestNodes::elect(nodes, false);
    EXPECT_EQ(ipsOf(nodes[0]->subNodes()), (QStringList{"b", "e"}));
}

// "jp" scores 3 against 1 for "hk1", so an overall pick would be "jp1"; the China flag overrides
// that. With sub-nodes hk2 and hk3 the first of them is taken, and without sub-nodes the "hk" node
// itself.
TEST(TvElection, ChinaTimeZonePicksHongKongOrItsFirstSubNodeElseTheOverallPick) {
    const NodeList withHk{node("jp", "Japan", "1,2,4", "jp1"), node("hk", "Hong Kong", "1", "hk1"),
                          node("hk", "Hong Kong", "555", "hk2"), node("hk", "Hong Kong", "555", "hk3")};
    EXPECT_EQ(TvBestNodes::elect(withHk, true).pick->ip(), "hk2");
    const NodeList plainHk{node("jp", "Japan", "1,2,4", "jp1"), node("hk", "Hong Kong", "1", "hk1")};
    EXPECT_EQ(TvBestNodes::elect(plainHk, true).pick->ip(), "hk1");
    // No "hk" best node: the overall pick stands, nothing is left undefined.
    const NodeList noHk{node("jp", "Japan", "1", "jp1"), node("us", "United States", "1,2", "us1")};
    const TvBestNodes::Result result = TvBestNodes::elect(noHk, true);
    ASSERT_TRUE(result.pick);
    EXPECT_EQ(result.pick->ip(), "us1");
    // An empty list gives a null pick, so a caller has to test the pointer before using it.
    EXPECT_FALSE(TvBestNodes::elect({}, true).pick);
}

// The catalogue's node sources as the test sets them.
struct FakeRequests : NodeListRequests {
    // Left empty, the answer is that nothing is stored; the tests here leave it so and work
    // through fetched.
    std::optional<QList<NodeModel>> stored;
    std::optional<QList<NodeModel>> fetched;  // none: the service and the store both fail
    QCoro::Task<std::optional<QList<NodeModel>>> storedNodes() override {
        co_return std::optional<QList<NodeModel>>(stored);  // a copy: co_return moves from what it is given
    }
    QCoro::Task<QList<NodeModel>> fetchNodes() override {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches the caller at its co_await, not at the call.
        if (!fetched) throw std::runtime_error("no list");
        QList<NodeModel> copy = *fetched;  // co_return moves from what it is given
        co_return copy;
    }
};

// Copies the nodes out of their shared pointers, so what the catalogue later does to its own nodes
// cannot reach the ones a test built.
QList<NodeModel> models(const NodeList &list) {
    QList<NodeModel> out;
    for (const NodePtr &n : list) out << *n;
    return out;
}

class TvCatalogue : public TvFixture {
protected:
    // The base comes first because it opens the preference store that the last line needs.
    // Removing the stored list keeps a load from starting with the nodes an earlier test saved.
    void SetUp() override {
        TvFixture::SetUp();
        OVSingBox::shared().setIsCNTimeZone(false);
        OVReqUtils::setWebList({QStringLiteral("https://web.example/")});
        QCoro::waitFor(SpUtil::remove(prefs::tvBestNodeList.key()));
    }
    void TearDown() override {
        OVReqUtils::setWebList({});
        TvFixture::TearDown();
    }
    // The registry owns the catalogue, and the pointer returned is good until the base TearDown
    // removes it. onInit is left to the test, which can thus obtain the home controller or add
    // nodes before the load.
    TVSearchLogic *make(std::shared_ptr<FakeRequests> requests) {
        return ControllerRegistry::shared().put(std::make_unique<TVSearchLogic>(requests));
    }
};

// Nine nodes go in and six best nodes come out: "jp" (two nodes, one winner), "br", "de", "ru",
// "zz" and "xx". The custom "sg" node is not counted among them but has a group of its own.
TEST_F(TvCatalogue, LoadElectsGroupsAndStoresEnciphered) {
    auto requests = std::make_shared<FakeRequests>();
    NodeModel custom = *node("sg", "Singapore", "", "9.9.9.9");
    // This type, in place of the "1" that node() sets, sends the node to the "__CUSTOM__" group
    // and to the custom list in the store.
    custom.fromType = QStringLiteral("4");
    requests->fetched = models({node("jp", "Japan", "1"), node("jp", "Japan", "1,2"), node("br", "Brazil", "4"),
                                node("de", "Germany", ""), node("ru", QStringLiteral("Россия"), "1"),
                                node("zz", "", "1"), node("xx", "7 Seas", "1"), node("../..", "Bad", "1")});
    requests->fetched->append(custom);
    // The custom list is stored under a key made from the user id, so the id must be set before
    // the load and match the one read back below.
    OVUser::shared().setUserId(QStringLiteral("u1"));
    TVSearchLogic *catalogue = make(requests);
    TVHomeLogic *home = TVHomeLogic::obtain();
    QCoro::waitFor(catalogue->onInit());

    // Home and search share one list; the home page orders it by initial.
    EXPECT_EQ(home->homeNodes, catalogue->allBestNodes);
    EXPECT_EQ(ipsOf(*catalogue->allBestNodes).size(), 6);  // "../.." is dropped
    QStringList keys;
    // The order counts as well: the custom group leads, then the letters follow alphabetically.
    for (const auto &group : std::as_const(catalogue->groups)) keys << group.first;
    // Cyrillic, digit and empty names are best nodes (on home) but in no letter group.
    EXPECT_EQ(keys, (QStringList{"__CUSTOM__", "B", "G", "J"}));
    EXPECT_EQ(catalogue->groups.last().second.first()->ip(), "jp-1,2");

    // Stored election order, enciphered: no address in clear.
    const QString stored = SpUtil::getString(prefs::tvBestNodeList.key());
    EXPECT_FALSE(stored.contains(QLatin1String("jp-1,2")));
    const std::optional<QList<NodeModel>> read = NodeListDecoder::decode(stored);
    ASSERT_TRUE(read);
    // In the list sorted by initial "br" would come before "jp", so finding "jp" first shows that
    // the sorted order was not what got stored.
    EXPECT_EQ(read->first().ip(), "jp-1,2");
    const QString customStored = SpUtil::getString(prefs::tvCustomNodeList.of(QStringLiteral("u1")).key());
    EXPECT_FALSE(customStored.contains(QLatin1String("9.9.9.9")));
    EXPECT_TRUE(OVCommonUtils::ovSafeDecode(customStored).contains(QLatin1String("9.9.9.9")));
    // Off: the pick becomes the current node.
    EXPECT_EQ(ControllerRegistry::shared().find<VPNManager>()->curNode().ip(), "jp-1,2");
}

TEST_F(TvCatalogue, FlagsComeFromTheCompiledSetElseTheWebBase) {
    auto requests = std::make_shared<FakeRequests>();
    requests->fetched = models({node("jp", "Japan", "1"), node("qq", "Nowhere", "1"), node("?/", "Odd", "1")});
    TVSearchLogic *catalogue = make(requests);
    QCoro::waitFor(catalogue->onInit());
    QHash<QString, QString> flags;
    // Reads the flags from the loaded nodes, not from the test's own, which the catalogue never
    // touches because models() copied them.
    for (const NodePtr &n : std::as_const(catalogue->nodes)) flags.insert(n->country(), n->countryImg());
    // The set has no "QQ"; an odd code is one escaped segment of the web address.
    EXPECT_EQ(flags.value("qq"), "https://web.example/country/QQ.png");
    EXPECT_EQ(flags.value("?/"), "https://web.example/country/%3F%2F.png");
    const QString japan = QStringLiteral("assets/country_flag/JP.png");
    // Without the installed set the "jp" part is skipped and the rest of the test still runs.
    if (!OVAssets::resourcePath(japan).isEmpty()) {  // the flag set is installed (scripts/setup)
        EXPECT_EQ(flags.value("jp"), japan);
        TvFlagImage flag;
        flag.setFlag(flags.value("jp"), "jp");
        EXPECT_TRUE(flag.hasImage());
    }
    // A picture is only ever one of ours: a path never reads a file on disk.
    TvFlagImage outside;
    // Three ways to miss: an absolute path, a path that climbs out of the assets, and a
    // well-formed asset path for a flag that the set does not have.
    for (const QString &path : {QStringLiteral("/etc/hostname"), QStringLiteral("assets/../../etc/hostname"),
                                QStringLiteral("assets/country_flag/QQ.png")}) {
        outside.setFlag(path, "qq");
        EXPECT_FALSE(outside.hasImage()) << path.toStdString();
    }
}

// "qq" has no flag in the set, so its address would need a web base. With the list empty the image
// text stays empty, and the node is still elected.
TEST_F(TvCatalogue, EmptyWebListGivesNoFlagAndTheLoadGoesOn) {
    OVReqUtils::setWebList({});
    auto requests = std::make_shared<FakeRequests>();
    requests->fetched = models({node("qq", "Nowhere", "1")});  // no flag of ours
    TVSearchLogic *catalogue = make(requests);
    QCoro::waitFor(catalogue->onInit());
    ASSERT_EQ(catalogue->allBestNodes->size(), 1);
    EXPECT_TRUE(catalogue->allBestNodes->first()->countryImg().isEmpty());
}

// Choosing "B" cuts the groups to one holding both "br" and "be". The reload builds the groups
// anew, with "J" back, yet filterLetter keeps its "B" until the delete key clears it.
TEST_F(TvCatalogue, FilterSurvivesAReloadThatShowsAllGroupsAgain) {
    auto requests = std::make_shared<FakeRequests>();
    requests->fetched = models({node("br", "Brazil", "1"), node("be", "Belgium", "1"), node("jp", "Japan", "1")});
    TVSearchLogic *catalogue = make(requests);
    QCoro::waitFor(catalogue->onInit());
    catalogue->selectLetter(QStringLiteral("B"));
    ASSERT_EQ(catalogue->groups.size(), 1);
    EXPECT_EQ(catalogue->groups.first().second.size(), 2);
    QCoro::waitFor(catalogue->getNodes());
    EXPECT_EQ(catalogue->filterLetter, "B");
    QStringList keys;
    for (const auto &group : std::as_const(catalogue->groups)) keys << group.first;
    EXPECT_EQ(keys, (QStringList{"B", "J"}));
    catalogue->selectLetter(TVSearchLogic::kDeleteKey);
    EXPECT_TRUE(catalogue->filterLetter.isEmpty());
}

// All sources fail: the stored text cannot be decoded, the store request has nothing and the fetch
// throws. The node appended by hand must survive the load, and the unreadable text must not be
// overwritten by an empty list.
TEST_F(TvCatalogue, UnreadableStoredListsLeaveWhatWasThere) {
    QCoro::waitFor(SpUtil::putString(prefs::tvBestNodeList.key(), QStringLiteral("not a list")));
    auto requests = std::make_shared<FakeRequests>();  // the service and the store fail too
    TVSearchLogic *catalogue = make(requests);
    TVHomeLogic *home = TVHomeLogic::obtain();
    EXPECT_TRUE(home->homeNodes->isEmpty());
    catalogue->allBestNodes->append(node("jp", "Japan"));
    QCoro::waitFor(catalogue->onInit());
    EXPECT_EQ(catalogue->allBestNodes->size(), 1);
    EXPECT_EQ(SpUtil::getString(prefs::tvBestNodeList.key()), "not a list");
}

}  // namespace
}  // namespace ov::test
