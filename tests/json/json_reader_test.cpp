/*
 * Reads typed fields from a JSON object and checks both the values and the error state kept by the
 * reader. A failed read does not throw: it leaves a message in the reader, and ok() and error()
 * report it after any number of reads. Optional reads accept a missing or null field, required
 * ones do not.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "orvane/utils/json_reader.h"

using ov::JsonReader;

namespace {
// Text that does not parse gives an empty object, so a typo in a case would look like a missing
// field.
QJsonObject parse(const char *text) { return QJsonDocument::fromJson(text).object(); }
}  // namespace

TEST(JsonReader, OptionalReadsTreatAbsentAndNullAsNone) {
    JsonReader reader(parse(R"({"t":"x","n":5,"b":true,"l":[1],"m":{},"nul":null})"));
    EXPECT_EQ(reader.optText("t"), QString("x"));
    EXPECT_EQ(reader.optInt("n"), 5);
    EXPECT_EQ(reader.optBool("b"), true);
    EXPECT_EQ(reader.optArray("l")->size(), 1);
    EXPECT_TRUE(reader.optObject("m").has_value());
    EXPECT_FALSE(reader.optText("nul").has_value());
    EXPECT_FALSE(reader.optInt("missing").has_value());
    // None of the reads above may count as an error, including those of the null and the missing
    // field.
    EXPECT_TRUE(reader.ok());
}

TEST(JsonReader, WrongKindsFailAndNameTheFirstField) {
    struct Case {
        const char *json;
        std::function<void(JsonReader &)> read;
        const char *error;
    };
    // A whole number must have no fraction and fit the integer range, so 1.5 and 1e300 both fail.
    // Required reads give the same message for a missing, null or wrongly typed field. In the last
    // case both fields are wrong, but only the first one read, "a", is named.
    const std::vector<Case> cases = {
        {R"({"k":3})", [](JsonReader &r) { r.optText("k"); }, "k: expected a text"},
        {R"({"k":"3"})", [](JsonReader &r) { r.optInt("k"); }, "k: expected a whole number"},
        {R"({"k":1.5})", [](JsonReader &r) { r.optInt("k"); }, "k: expected a whole number"},
        {R"({"k":1e300})", [](JsonReader &r) { r.optInt("k"); }, "k: expected a whole number"},
        {R"({"k":1})", [](JsonReader &r) { r.optBool("k"); }, "k: expected a flag"},
        {R"({"k":{}})", [](JsonReader &r) { r.optArray("k"); }, "k: expected a list"},
        {R"({"k":[]})", [](JsonReader &r) { r.optObject("k"); }, "k: expected a map"},
        {R"({})", [](JsonReader &r) { r.requiredInt("k"); }, "k: expected a whole number"},
        {R"({"k":null})", [](JsonReader &r) { r.requiredInt("k"); }, "k: expected a whole number"},
        {R"({})", [](JsonReader &r) { r.requiredText("k"); }, "k: expected a text"},
        {R"({"k":null})", [](JsonReader &r) { r.requiredText("k"); }, "k: expected a text"},
        {R"({"k":7})", [](JsonReader &r) { r.requiredText("k"); }, "k: expected a text"},
        {R"({"k":null})", [](JsonReader &r) { r.requiredBool("k"); }, "k: expected a flag"},
        {R"({"k":"true"})", [](JsonReader &r) { r.requiredBool("k"); }, "k: expected a flag"},
        {R"({})", [](JsonReader &r) { r.requiredArray("k"); }, "k: expected a list"},
        {R"({"k":{}})", [](JsonReader &r) { r.requiredArray("k"); }, "k: expected a list"},
        {R"({"a":1,"b":2})", [](JsonReader &r) { r.optText("a"); r.optText("b"); }, "a: expected a text"},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh reader because the first error sticks.
        JsonReader reader(parse(c.json));
        c.read(reader);
        EXPECT_FALSE(reader.ok()) << c.json;
        EXPECT_EQ(reader.error(), QString(c.error)) << c.json;
    }
}

TEST(JsonReader, WholeNumbersKeepTheirFullRange) {
    JsonReader reader(parse(R"({"big":9007199254740993,"neg":-42,"whole":443.0})"));
    // This is 2^53 + 1, which a double cannot hold: a detour through one would give
    // 9007199254740992.
    EXPECT_EQ(reader.optInt("big"), 9007199254740993LL);
    EXPECT_EQ(reader.optInt("neg"), -42);
    // 443.0 has no fractional part, so it passes as a whole number.
    EXPECT_EQ(reader.optInt("whole"), 443);
    EXPECT_TRUE(reader.ok());
}

TEST(JsonReader, TextFormOfEachKind) {
    JsonReader reader(parse(R"({"s":"abc","i":42,"d":1.5,"t":true,"f":false,"n":null,"l":[1,"a"],"m":{"k":1}})"));
    // Text comes out bare, without JSON quotes, while lists and maps become compact JSON. A
    // missing field and a null one both give "null" and cannot be told apart here.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"s", "abc"}, {"i", "42"}, {"d", "1.5"}, {"t", "true"}, {"f", "false"},
        {"n", "null"}, {"missing", "null"}, {"l", R"([1,"a"])"}, {"m", R"({"k":1})"},
    };
    for (const auto &[key, expected] : cases) EXPECT_EQ(reader.textForm(key), QString(expected)) << key;
}
