/*
 * Checks that the navigation entities are read leniently: fromJson returns an entity directly, and
 * a missing or mistyped value becomes a default instead of an error. The banner's id is the
 * exception, being carried through as whatever JSON was sent. Results are compared as written
 * text, which also fixes the key order.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_banner_entity.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

using ov::OverTheWallNavigationBannerEntity;
using ov::OverTheWallNavigationEntity;

namespace {
QJsonObject parseNav(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(OverTheWallNavigationEntity, AbsentOrMistypedValuesTakeTheirDefaults) {
    // Numbers are not converted or rounded: the text "12", the fraction 1.5 and 1e300, which is
    // too large for an integer, all give 0. The last case sends its keys in another order to show
    // that writing uses a fixed one.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"{}", R"({"id":0,"title":"","parentId":0,"url":"","content":"","chidren":[]})"},
        {R"({"id":"12","title":5,"parentId":null,"url":[],"content":{},"chidren":3})",
         R"({"id":0,"title":"","parentId":0,"url":"","content":"","chidren":[]})"},
        {R"({"id":1.5,"parentId":1e300})", R"({"id":0,"title":"","parentId":0,"url":"","content":"","chidren":[]})"},
        {R"({"content":"c","url":"https://s/","parentId":3,"title":"T","id":37})",
         R"({"id":37,"title":"T","parentId":3,"url":"https://s/","content":"c","chidren":[]})"},
    };
    for (const auto &[json, written] : cases)
        EXPECT_EQ(OverTheWallNavigationEntity::fromJson(parseNav(json)).toJson().toJson(), written) << json.constData();
}

TEST(OverTheWallNavigationEntity, ChildrenKeepOnlyTheirMapsInOrder) {
    // The text and the 7 are dropped and the rest close up, so the element with id 3 moves from
    // index 3 to index 1.
    const auto entity = OverTheWallNavigationEntity::fromJson(
        parseNav(R"({"id":1,"chidren":[{"id":2,"title":"a"},"text",7,{"id":3,"chidren":[{"id":4}]}]})"));
    ASSERT_TRUE(entity.chidren);
    ASSERT_EQ(entity.chidren->size(), 2);
    EXPECT_EQ(entity.chidren->at(0).id, 2);
    EXPECT_EQ(entity.chidren->at(1).chidren->at(0).id, 4);
    EXPECT_FALSE(entity.chidren->at(0).chidren) << "no list sent: no children";

    // An absent child list is written as [], so the output differs from the input above. The
    // second pass is therefore compared with the first output, which must no longer change.
    const QByteArray written = entity.toJson().toJson();
    EXPECT_EQ(OverTheWallNavigationEntity::fromJson(parseNav(written)).toJson().toJson(), written);
    EXPECT_TRUE(written.startsWith(R"({"id":1,"title":"","parentId":0,"url":"","content":"","chidren":[{"id":2,)"));
}

TEST(OverTheWallNavigationBannerEntity, KeepsTheIdAsSentAndEmptiesMistypedTexts) {
    // A number, a text and a nested object each come back as the id unchanged, and a missing id is
    // written as null. The two texts fall back to empty when they are mistyped.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {R"({"id":9,"targetUrl":"https://t/","imgUrl":"https://i/b.png"})",
         R"({"imgUrl":"https://i/b.png","targetUrl":"https://t/","id":9})"},
        {R"({"id":"9","imgUrl":1,"targetUrl":null})", R"({"imgUrl":"","targetUrl":"","id":"9"})"},
        {R"({"id":{"k":[1,2.5]}})", R"({"imgUrl":"","targetUrl":"","id":{"k":[1,2.5]}})"},
        {"{}", R"({"imgUrl":"","targetUrl":"","id":null})"},
    };
    for (const auto &[json, written] : cases)
        EXPECT_EQ(OverTheWallNavigationBannerEntity::fromJson(parseNav(json)).toJson().toJson(), written) << json.constData();
}
