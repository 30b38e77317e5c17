/*
 * Reads typed fields from a JSON object and records the first mismatch instead of throwing. The
 * optional readers fetch through present and check the kind; the required readers add an error for
 * a missing field and then delegate to them. A failure does not stop later reads, which still
 * return their own values, so callers must check ok() before using the results. The textForm path
 * stands apart and records no error.
 */
#include "orvane/utils/json_reader.h"

#include <QJsonDocument>
#include <QLocale>

namespace ov {

QJsonValue JsonReader::present(const QString &key) const {
    // Null is folded into undefined, so the readers need a single test for both.
    const QJsonValue value = object_.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

void JsonReader::fail(const QString &key, const QString &expected) {
    // Later failures are ignored, so error() names the first field that went wrong.
    if (error_.isEmpty()) error_ = key + QStringLiteral(": expected ") + expected;
}

std::optional<qint64> JsonReader::wholeNumber(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double asDouble = value.toDouble();
    // For 1.5 this gives 0, which differs from 1.5 and is refused; a real 0 matches itself.
    // Comparing as doubles also lets integers beyond 2^53 through, as both sides round alike, and
    // the exact integer is returned.
    const qint64 asInteger = value.toInteger();
    // toInteger gives 0 for fractions and values out of range; a true whole number matches.
    if (double(asInteger) != asDouble) return std::nullopt;
    return asInteger;
}

std::optional<QString> JsonReader::optText(const QString &key) {
    const QJsonValue value = present(key);
    if (value.isUndefined()) return std::nullopt;
    if (!value.isString()) {
        fail(key, QStringLiteral("a text"));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> JsonReader::optInt(const QString &key) {
    const QJsonValue value = present(key);
    if (value.isUndefined()) return std::nullopt;
    auto number = wholeNumber(value);
    // A fraction or an out-of-range number is an error here, not a missing value.
    if (!number) fail(key, QStringLiteral("a whole number"));
    return number;
}

qint64 JsonReader::requiredInt(const QString &key) {
    // optInt stays silent about a missing field, so absence is reported first. A wrong kind is
    // recorded inside optInt, and value_or then supplies 0.
    if (present(key).isUndefined()) {
        fail(key, QStringLiteral("a whole number"));
        return 0;
    }
    return optInt(key).value_or(0);
}

QString JsonReader::requiredText(const QString &key) {
    // An empty string that is present is valid; only the recorded error tells it from the empty
    // text returned on failure.
    if (present(key).isUndefined()) {
        fail(key, QStringLiteral("a text"));
        return {};
    }
    return optText(key).value_or(QString());
}

bool JsonReader::requiredBool(const QString &key) {
    // False is also the answer on failure, so it means a real flag only while ok() holds.
    if (present(key).isUndefined()) {
        fail(key, QStringLiteral("a flag"));
        return false;
    }
    return optBool(key).value_or(false);
}

QJsonArray JsonReader::requiredArray(const QString &key) {
    if (present(key).isUndefined()) {
        fail(key, QStringLiteral("a list"));
        return {};
    }
    return optArray(key).value_or(QJsonArray());
}

std::optional<bool> JsonReader::optBool(const QString &key) {
    const QJsonValue value = present(key);
    if (value.isUndefined()) return std::nullopt;
    if (!value.isBool()) {
        fail(key, QStringLiteral("a flag"));
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QJsonArray> JsonReader::optArray(const QString &key) {
    const QJsonValue value = present(key);
    if (value.isUndefined()) return std::nullopt;
    // Only the list itself is checked; its elements may be of mixed kinds and are left to the
    // caller.
    if (!value.isArray()) {
        fail(key, QStringLiteral("a list"));
        return std::nullopt;
    }
    return value.toArray();
}

std::optional<QJsonObject> JsonReader::optObject(const QString &key) {
    const QJsonValue value = present(key);
    if (value.isUndefined()) return std::nullopt;
    if (!value.isObject()) {
        fail(key, QStringLiteral("a map"));
        return std::nullopt;
    }
    return value.toObject();
}

// Reads object_ directly, as null and absent give the same text anyway.
QString JsonReader::textForm(const QString &key) const { return textFormOf(object_.value(key)); }

QString JsonReader::textFormOf(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Whole numbers go first so that 3.0 gives "3" and large ones show their digits instead of
        // an exponent. Other numbers use the shortest text that reads back as the same double.
        if (auto whole = wholeNumber(value)) return QString::number(*whole);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

}  // namespace ov
