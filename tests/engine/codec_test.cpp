/*
 * Checks the value codec and the call and reply envelopes built on it. Values are encoded to bytes
 * and decoded again, then compared by kind and order as well as by value, since a receiver may
 * depend on an integer staying an integer. Hand-written broken bytes go straight to the decoders,
 * which have to refuse them with an error rather than crash or return part of a value.
 */
#include <gtest/gtest.h>

#include <QSize>
#include <QVariantMap>

#include "engine/method_codec.h"
#include "engine/standard_codec.h"

using namespace ov::engine;

namespace {

// Uses EXPECT because the ASSERT macros cannot return from a function that gives back a value.
// After a failed step it still returns out, invalid if nothing was decoded, and the failure is
// already recorded.
QVariant roundTrip(const QVariant &v) {
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(StandardCodec::encode(v, &bytes, &error)) << error.toStdString();
    QVariant out;
    EXPECT_TRUE(StandardCodec::decode(bytes, &out, &error)) << error.toStdString();
    return out;
}

// Compares kinds as well as values, recursively: 200 must never come back as 200.0.
void expectSame(const QVariant &expected, const QVariant &actual, const std::string &where = "$") {
    // Validity comes first: two invalid values are equal and have nothing further to compare. A
    // fatal failure leaves only this level of the recursion, so sibling elements are still
    // checked.
    ASSERT_EQ(expected.isValid(), actual.isValid()) << where;
    if (!expected.isValid()) return;
    // QVariant's own comparison converts between numbers, so 200 equals 200.0 there. Only the type
    // ids tell the two apart.
    ASSERT_EQ(expected.typeId(), actual.typeId()) << where << " " << expected.typeName() << " vs " << actual.typeName();
    if (expected.typeId() == QMetaType::QVariantList) {
        const auto e = expected.toList(), a = actual.toList();
        // Has to be fatal: with a shorter actual list, the loop below would index past its end.
        ASSERT_EQ(e.size(), a.size()) << where;
        for (qsizetype i = 0; i < e.size(); ++i) expectSame(e[i], a[i], where + "[" + std::to_string(i) + "]");
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const auto e = expected.toMap(), a = actual.toMap();
        // Equal key lists also guarantee that each lookup in the loop finds a real entry rather
        // than a default value.
        ASSERT_EQ(e.keys(), a.keys()) << where;
        for (auto it = e.begin(); it != e.end(); ++it) expectSame(it.value(), a.value(it.key()), where + "." + it.key().toStdString());
    } else if (expected.typeId() == qMetaTypeId<EncodableMap>()) {
        // Pairs are compared by position, not looked up by key, so order and repeated keys count
        // as part of the value.
        const auto e = expected.value<EncodableMap>(), a = actual.value<EncodableMap>();
        ASSERT_EQ(e.size(), a.size()) << where;
        for (qsizetype i = 0; i < e.size(); ++i) {
            expectSame(e[i].first, a[i].first, where + "{key}");
            expectSame(e[i].second, a[i].second, where + "{value}");
        }
    } else {
        EXPECT_EQ(expected, actual) << where;
    }
}

// The value is both the input and the expected output; the name only labels failures.
struct RoundTripCase {
    const char *name;
    QVariant value;
};

}  // namespace

TEST(StandardCodec, RoundTripKeepsEveryKind) {
    const QByteArray big(70000, '\x7f');  // crosses the one-, two- and four-byte size forms
    // Pairs such as 253 and 254 or 65535 and 65536 sit on either side of a change in the size
    // form. The 30000 three-byte characters take 90000 bytes, so a size counted in characters
    // would pick a smaller form than one counted in bytes. A 64-bit 7 and a double 200.0 have to
    // keep their kinds although an int could hold both.
    const RoundTripCase cases[] = {
        {"null", QVariant()},
        {"true", true},
        {"false", false},
        {"int32", 200},
        {"int32 min", std::numeric_limits<int>::min()},
        {"int64", qlonglong(1) << 40},
        {"int64 small", qlonglong(7)},
        {"double", 200.0},
        {"double fraction", 1.5},
        {"empty text", QString(QLatin1String(""))},
        {"text", QStringLiteral("héllo 世界 🚀")},
        {"text 253", QString(253, QLatin1Char('a'))},
        {"text 254", QString(254, QLatin1Char('a'))},
        {"text 65535", QString(65535, QLatin1Char('b'))},
        {"text 65536", QString(65536, QLatin1Char('c'))},
        {"large text of three-byte characters", QString(30000, QChar(0x4E16))},
        {"short text after large ones", QStringLiteral("ok")},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"large bytes", big},
        {"list", QVariantList{1, 2.5, QStringLiteral("x"), QVariant(), true}},
        {"nested", QVariantMap{{"a", QVariantList{QVariantMap{{"b", QVariantList{}}}}}, {"c", QVariantMap{}}}},
        {"map with null", QVariantMap{{"data", QVariant()}, {"code", QStringLiteral("0")}}},
        {"any keys", QVariant::fromValue(EncodableMap{{1, QStringLiteral("one")}, {true, QVariant()}, {QStringLiteral("k"), 2.0}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.value, roundTrip(c.value));
    }
}

// The decoder gives a plain QVariantMap only when all keys are distinct texts. A key of another
// kind or a repeated text key makes it give an EncodableMap, since a QVariantMap would sort the
// keys and keep one value per key. So b, a comes back as the sorted map a, b, while k, j, k keeps
// its three entries in order.
TEST(StandardCodec, MapsKeepWireOrderAndRepeatedKeys) {
    // The odd key or the repeat stands at different places, because the entries read before it
    // must keep their order and repeats too.
    const RoundTripCase kept[] = {
        {"text keys before the first other key",
         QVariant::fromValue(EncodableMap{{"b", 1}, {"a", 2}, {3, "x"}, {"c", 4}, {"a0", 5}})},
        {"a repeated text key before another key", QVariant::fromValue(EncodableMap{{"a", 1}, {"a", 2}, {3, "x"}})},
        {"a repeated key after another key", QVariant::fromValue(EncodableMap{{1, "x"}, {"a", 1}, {"a", 2}})},
        {"text keys only, one repeated", QVariant::fromValue(EncodableMap{{"k", 1}, {"j", true}, {"k", 2}})},
    };
    for (const auto &c : kept) {
        SCOPED_TRACE(c.name);
        expectSame(c.value, roundTrip(c.value));
    }
    // Distinct text keys are the usual map.
    expectSame(QVariantMap{{"a", 2}, {"b", 1}}, roundTrip(QVariant::fromValue(EncodableMap{{"b", 1}, {"a", 2}})));
}

// The list's own type is not kept: a QStringList comes back as a QVariantList of texts, so a
// receiver must not test for the original type.
TEST(StandardCodec, StringListTravelsAsListOfTexts) {
    const QVariant out = roundTrip(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    expectSame(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, out);
}

// A type with no wire form makes encode return false and fill in the error text, so callers have
// to check the result before they send the bytes.
TEST(StandardCodec, UnsupportedKindIsAnErrorNotACrash) {
    QByteArray out;
    QString error;
    EXPECT_FALSE(StandardCodec::encode(QVariant::fromValue(QSize(1, 2)), &out, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StandardCodec, MalformedInputGivesClearErrors) {
    struct Case {
        const char *name;
        // Built with an explicit length, since several inputs contain zero bytes that would
        // otherwise end the text early.
        QByteArray bytes;
    };
    // Covers inputs that end too soon, counts far larger than the bytes behind them, and bytes
    // left over after a complete value. The literal before "ab" is split because a and b are hex
    // digits and would be read as part of the escape.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown tag", QByteArray("\x63", 1)},
        {"truncated int32", QByteArray("\x03\x01\x02", 3)},
        {"truncated int64", QByteArray("\x04\x01\x02\x03\x04", 5)},
        {"truncated double", QByteArray("\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10)},
        {"string longer than input", QByteArray("\x07\x05" "ab", 4)},
        {"two-byte size cut", QByteArray("\x07\xfe\x01", 3)},
        {"four-byte size huge", QByteArray("\x08\xff\xff\xff\xff\x7f", 6)},
        {"list count huge", QByteArray("\x0c\xff\xff\xff\xff\x0f", 6)},
        {"map count huge", QByteArray("\x0d\xff\x00\x00\x00\x10", 6)},
        {"map missing value", QByteArray("\x0d\x01\x07\x01k", 5)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so an error text left by the case before cannot satisfy the check.
        QVariant out;
        QString error;
        EXPECT_FALSE(StandardCodec::decode(c.bytes, &out, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// A cut message cannot pass for a shorter valid one. The sample mixes numbers, texts, bytes and
// nested containers, so the cuts fall inside many kinds of value.
TEST(StandardCodec, EveryTruncationOfAValidMessageFails) {
    QByteArray bytes;
    ASSERT_TRUE(StandardCodec::encode(QVariantMap{{"list", QVariantList{1, qlonglong(2), 3.5, QStringLiteral("text"), QByteArray("xy")}},
                                                  {"map", QVariantMap{{"null", QVariant()}}}},
                                      &bytes));
    // Runs from the empty prefix to all but the last byte. The full length is left out because it
    // is valid.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        QVariant out;
        QString error;
        EXPECT_FALSE(StandardCodec::decode(bytes.left(n), &out, &error)) << "prefix " << n;
    }
}

TEST(StandardCodec, DeepNestingIsRefused) {
    QByteArray bytes;
    // Each round opens one more list inside the last, so 200000 bytes nest 100000 levels. A
    // decoder that recursed without a limit could run out of stack here.
    for (int i = 0; i < 100000; ++i) bytes.append("\x0c\x01", 2);
    bytes.append('\x00');
    QVariant out;
    QString error;
    EXPECT_FALSE(StandardCodec::decode(bytes, &out, &error));
    // Tells the depth limit apart from any other decoding error, which would also return false.
    EXPECT_TRUE(error.contains(QLatin1String("deep")));
}

// A call keeps its method name and nested arguments, and each of the three kinds of response comes
// back as the same kind.
TEST(StandardMethodCodec, CallsAndRepliesRoundTrip) {
    MethodCall call;
    ASSERT_TRUE(StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({QStringLiteral("setSystemDns"), QVariantMap{{"dns", QVariantList{QStringLiteral("1.1.1.1")}}}}),
        &call));
    EXPECT_EQ(call.method, QStringLiteral("setSystemDns"));
    expectSame(QVariantMap{{"dns", QVariantList{QStringLiteral("1.1.1.1")}}}, call.arguments);

    const auto ok = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(MethodResponse::success(true)));
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value, QVariant(true));

    // An error has three separate parts, and its details may be a structured value: the number 3
    // is still found under its key inside the map.
    const auto err = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(
        MethodResponse::error(QStringLiteral("convertSingboxConfig"), QStringLiteral("boom"), QVariantMap{{"line", 3}})));
    ASSERT_TRUE(err.isError());
    EXPECT_EQ(err.code, QStringLiteral("convertSingboxConfig"));
    EXPECT_EQ(err.message, QStringLiteral("boom"));
    EXPECT_EQ(err.details.toMap().value("line"), QVariant(3));

    EXPECT_TRUE(StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented())).isNotImplemented());
}

// The two decoders report failure differently. A bad call returns false, while a bad response
// becomes an error response with the code "decode-error", so the code waiting for a reply has one
// result type to handle.
TEST(StandardMethodCodec, MalformedEnvelopes) {
    MethodCall call;
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(QByteArray("\x03\x01\x00\x00\x00\x00", 6), &call));  // name not a text
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(QByteArray("\x07\x02" "ab", 4), &call));              // no argument
    EXPECT_EQ(StandardMethodCodec::decodeResponse(QByteArray("\x05", 1)).code, QStringLiteral("decode-error"));
    EXPECT_EQ(StandardMethodCodec::decodeResponse(QByteArray("\x00\x07\x09", 3)).code, QStringLiteral("decode-error"));
    EXPECT_EQ(StandardMethodCodec::decodeResponse(QByteArray("\x01\x07\x01" "c", 4)).code, QStringLiteral("decode-error"));
}
