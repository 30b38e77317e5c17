/*
 * Builds JSON values whose objects keep the order in which keys were added, and checks the written
 * bytes as well as the values they parse back to.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "orvane/utils/ordered_json.h"

using ov::OrderedJson;

TEST(OrderedJson, KeepsInsertionOrderAtEveryDepth) {
    OrderedJson value(OrderedJson::Object{
        {"zeta", 1},
        {"alpha", OrderedJson::Object{{"y", true}, {"b", nullptr}}},
        {"mid", OrderedJson::Array{"x", 2.5, OrderedJson::Object{{"k", "v"}, {"a", false}}}},
    });
    // Compares the bytes, since parsing into a QJsonObject would lose the key order under test.
    EXPECT_EQ(value.toJson(), R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":["x",2.5,{"k":"v","a":false}]})");
}

TEST(OrderedJson, WritesTextAndNumbersThatParseBackToTheSameValues) {
    const QString awkward = QStringLiteral("q\"b\\s/\n\r\t\b\f\x01 ü 中 \U0001F600 \u2028");
    OrderedJson value(OrderedJson::Object{
        {"text", awkward},
        {"big", qint64(9007199254740993LL)},
        {"negative", -1},
        {"real", 0.1},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
    });
    QJsonParseError error;
    // Parsing with Qt's own reader checks the escaping of quotes, backslashes and control
    // characters without fixing which escape form is used.
    const QJsonDocument doc = QJsonDocument::fromJson(value.toJson(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << value.toJson().constData();
    const QJsonObject parsed = doc.object();
    EXPECT_EQ(parsed["text"].toString(), awkward);
    EXPECT_EQ(parsed["big"].toInteger(), 9007199254740993LL);
    EXPECT_EQ(parsed["negative"].toInteger(), -1);
    EXPECT_EQ(parsed["real"].toDouble(), 0.1);
    // JSON has no number for NaN, so it is written as null.
    EXPECT_TRUE(parsed["nan"].isNull());
    // The direct conversion must agree with the route through text, including NaN turned into
    // null.
    EXPECT_EQ(value.toJsonValue().toObject(), parsed);
}

TEST(OrderedJson, OrNullWritesAbsentValuesAsNull) {
    OrderedJson value(OrderedJson::Object{
        {"absent", OrderedJson::orNull(std::optional<QString>())},
        {"present", OrderedJson::orNull(std::optional<qint64>(7))},
    });
    // A present value keeps its type: 7 is written as a number, not as text.
    EXPECT_EQ(value.toJson(), R"({"absent":null,"present":7})");
}
