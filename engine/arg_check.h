/*
 * Predicates that compare a QVariant's stored type id and convert nothing. The has... forms apply
 * them to one entry of an argument map, so a handler can test its arguments before reading them.
 */
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Exact-kind checks for channel arguments: Qt's loose conversions would accept 1 as true or
// "5" as a number, so every handler tests the stored type itself.
namespace ov::engine::args {

// An invalid variant, which is what QVariantMap::value gives for an absent key, counts as null
// too.
inline bool isNull(const QVariant &v) { return !v.isValid() || v.typeId() == QMetaType::Nullptr; }
inline bool isBool(const QVariant &v) { return v.typeId() == QMetaType::Bool; }
inline bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }
// Signed 32-bit and 64-bit integers only: a double holding 5.0 or an unsigned value fails.
inline bool isWhole(const QVariant &v) { return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong; }
inline bool isDouble(const QVariant &v) { return v.typeId() == QMetaType::Double; }
inline bool isNumber(const QVariant &v) { return isWhole(v) || isDouble(v); }
inline bool isMap(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap; }
inline bool isList(const QVariant &v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

// An empty list passes; a QVariantList holding "a" and 1 fails at the 1.
inline bool isTextList(const QVariant &v) {
    if (v.typeId() == QMetaType::QStringList) return true;
    if (v.typeId() != QMetaType::QVariantList) return false;
    for (const QVariant &e : v.toList())
        if (!isText(e)) return false;
    return true;
}

// False both for an absent key and for a value of another kind.
inline bool hasText(const QVariantMap &m, const QString &key) { return m.contains(key) && isText(m.value(key)); }
inline bool hasBool(const QVariantMap &m, const QString &key) { return m.contains(key) && isBool(m.value(key)); }
inline bool hasMap(const QVariantMap &m, const QString &key) { return m.contains(key) && isMap(m.value(key)); }
inline bool hasWhole(const QVariantMap &m, const QString &key) { return m.contains(key) && isWhole(m.value(key)); }

}  // namespace ov::engine::args
