/*
 * Converts a variant-based JSON value to text, and to and from Qt's JSON types, each by recursion
 * over arrays and objects. Writing passes one buffer down, so nested containers append to the same
 * bytes. Order survives because an object is a vector of key and value pairs; an object that
 * passes through QJsonObject on its way in or out takes Qt's order instead.
 */
#include "orvane/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <QLocale>

#include <cmath>

namespace ov {

namespace {

void writeString(QByteArray &out, const QString &text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Works on UTF-8 bytes: those of a character beyond ASCII are 0x80 or higher, match no case
    // and are copied as they are.
    for (char ch : text.toUtf8()) {
        // Plain char may be signed; without the cast such bytes would be negative, pass for
        // control codes and index hex wrongly.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                // The two halves of the byte in turn: 0x1f gives 1 and f, so the escape ends in
                // 001f.
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

}  // namespace

QByteArray OrderedJson::toJson() const {
    QByteArray out;
    write(out);
    return out;
}

void OrderedJson::write(QByteArray &out) const {
    std::visit(
        [&out](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, qint64>) {
                out += QByteArray::number(v);
            } else if constexpr (std::is_same_v<V, double>) {
                // JSON has no NaN or infinity.
                out += std::isfinite(v) ? QByteArray::number(v, 'g', QLocale::FloatingPointShortest) : "null";
            } else if constexpr (std::is_same_v<V, QString>) {
                writeString(out, v);
            } else if constexpr (std::is_same_v<V, Array>) {
                out += '[';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i) out += ',';
                    v[i].write(out);
                }
                out += ']';
            } else {
                // Only Object is left here. Pairs are written as stored, so a key added twice
                // appears twice in the text.
                out += '{';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i) out += ',';
                    writeString(out, v[i].first);
                    out += ':';
                    v[i].second.write(out);
                }
                out += '}';
            }
        },
        value_);
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double:
        // Qt keeps whole numbers exactly; they stay whole numbers in the text.
        if (value.toVariant().typeId() == QMetaType::LongLong) return value.toInteger();
        // Reached by numbers Qt holds as doubles, such as 2.5; the integer 9007199254740993, one
        // above 2^53, returns earlier, since a double would round it.
        return value.toDouble();
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: {
        Array array;
        for (const QJsonValue &item : value.toArray()) array.push_back(fromJsonValue(item));
        return array;
    }
    case QJsonValue::Object: {
        Object object;
        // Held in a variable because toObject() returns a temporary, and both iterators must come
        // from one living object.
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) object.emplace_back(it.key(), fromJsonValue(it.value()));
        return object;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return {};
}

QJsonValue OrderedJson::toJsonValue() const {
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<V, double>) {
                // Same rule as write(): NaN and infinity become null, so both forms agree.
                return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<V, Array>) {
                QJsonArray array;
                for (const auto &item : v) array.append(item.toJsonValue());
                return array;
            } else if constexpr (std::is_same_v<V, Object>) {
                QJsonObject object;
                // insert() replaces an existing key, so of duplicates the last one added remains.
                for (const auto &[key, item] : v) object.insert(key, item.toJsonValue());
                return object;
            } else {
                return QJsonValue(v);
            }
        },
        value_);
}

}  // namespace ov
