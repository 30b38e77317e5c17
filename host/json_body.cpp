/*
 * Turns a map into compact JSON, but first walks its values, nested lists and maps included, and
 * refuses the whole map when one of them does not fit.
 */
#include "json_body.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace ov::host::JsonBody {

namespace {

bool encodable(const QVariant &v) {
    switch (v.typeId()) {
    // An unset value and a null pointer count as intended nulls and pass.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
        return true;
    case QMetaType::Double:
        return std::isfinite(v.toDouble());
    case QMetaType::QVariantList:
        for (const QVariant &e : v.toList())
            if (!encodable(e)) return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!encodable(it.value())) return false;
        return true;
    }
    // A kind not listed above is refused, even one close to a listed kind: a float fails where a
    // double passes.
    default:
        return false;
    }
}

}  // namespace

std::optional<QByteArray> encode(const QVariantMap &map) {
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!encodable(it.value())) return std::nullopt;
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

}  // namespace ov::host::JsonBody
