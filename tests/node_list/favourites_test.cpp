#include "node_list_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

using Favourites = NodeListTest;

QList<NodeModel> twoFavourites() {
    return {node("亚洲", "JP", "日本", "东京", "j1"), node("欧洲", "DE", "德国", "柏林", "d1")};
}

TEST_F(Favourites, AFailedLoadKeepsTheSetAndAStarNeverSavesASetThatWasNotLoaded) {
    requests->favouriteAnswers = {std::nullopt};
    QCoro::waitFor(logic->getcolNodes());
    EXPECT_TRUE(logic->favoriteNodes().isEmpty());

    // The star reloads first; that fails too, so nothing is saved and the user is told.
    QCoro::waitFor(logic->colNode(std::make_shared<NodeModel>(node("北美", "US", "美国", "纽约", "u1"))));
    EXPECT_TRUE(requests->saved.isEmpty());
    EXPECT_EQ(requests->favouriteLoads, 2);
    EXPECT_EQ(services->toasts.size(), 1);
    EXPECT_TRUE(logic->favoriteNodes().isEmpty());

    // Loaded once, then a failed refresh: the loaded set stays and a star saves all of it.
    requests->favouriteAnswers = {twoFavourites(), std::nullopt};
    QCoro::waitFor(logic->getcolNodes());
    QCoro::waitFor(logic->getcolNodes(true));
    EXPECT_EQ(ipsOf(logic->favoriteNodes()), (QStringList{"d1", "j1"}));  // bl < dj
    QCoro::waitFor(logic->colNode(std::make_shared<NodeModel>(node("北美", "US", "美国", "纽约", "u1"))));
    EXPECT_EQ(requests->saved, (QStringList{"d1,j1,u1"}));
}

TEST_F(Favourites, ATwiceToggledNodeIsAddedThenRemovedSavingTheWholeSetEachTime) {
    requests->favouriteAnswers = {twoFavourites()};
    QCoro::waitFor(logic->getcolNodes());
    const auto newYork = std::make_shared<NodeModel>(node("北美", "US", "美国", "纽约", "u1"));
    QCoro::waitFor(logic->colNode(newYork));
    EXPECT_EQ(ipsOf(logic->favoriteNodes()), (QStringList{"d1", "j1", "u1"}));
    EXPECT_EQ(logic->favoriteNodes().last(), newYork);  // the very node of the list
    // Another object with the same address is the same node.
    QCoro::waitFor(logic->colNode(std::make_shared<NodeModel>(node("", "", "", "", "u1"))));
    EXPECT_EQ(requests->saved, (QStringList{"d1,j1,u1", "d1,j1"}));
    EXPECT_EQ(ipsOf(logic->favoriteNodes()), (QStringList{"d1", "j1"}));
}

TEST_F(Favourites, AFailedSaveKeepsTheLocalChangeUnsorted) {
    requests->favouriteAnswers = {twoFavourites()};
    QCoro::waitFor(logic->getcolNodes());
    requests->saveFails = true;
    QCoro::waitFor(logic->colNode(std::make_shared<NodeModel>(node("亚洲", "HK", "香港", "Arc", "h1"))));
    EXPECT_EQ(ipsOf(logic->favoriteNodes()), (QStringList{"d1", "j1", "h1"}));
}

TEST_F(Favourites, TheCurrentNodeAsAFavouriteIsShownOnceInTheFavourites) {
    choose(node("亚洲", "JP", "日本", "东京", "j1"));
    logic->state().areaExpanded[QString::fromUtf8("亚洲")] = true;
    logic->state().countryExpanded["JP"] = true;
    requests->favouriteAnswers = {twoFavourites()};

    QCoro::waitFor(logic->getcolNodes(true));
    EXPECT_FALSE(logic->state().favoritesExpanded);  // a refresh leaves the section as it is
    QCoro::waitFor(logic->getcolNodes());
    EXPECT_TRUE(logic->state().favoritesExpanded);
    EXPECT_FALSE(logic->state().areaExpanded.value(QString::fromUtf8("亚洲")));
    EXPECT_FALSE(logic->state().countryExpanded.value("JP"));
    EXPECT_FALSE(logic->isFavoritesLoading());
}

}  // namespace
