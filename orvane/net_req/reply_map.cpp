/*
 * Makes decoded channel replies readable by text key, whichever map type the decoder produced, and
 * tests a reply's code. The conversion calls itself on map values and list elements, so maps at
 * any depth are reached, and it works on copies, leaving the caller's value unchanged.
 */
#include "orvane/net_req/reply_map.h"

#include <QJsonValue>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include "engine/arg_check.h"
#include "engine/standard_codec.h"
#include "orvane/utils/json_reader.h"

namespace ov::ReplyMap {

namespace {
QString keyText(const QVariant &key) {
    if (engine::args::isText(key)) return key.toString();
    if (engine::args::isNull(key)) return QStringLiteral("null");
    if (key.typeId() == QMetaType::QByteArray) return QString::fromUtf8(key.toByteArray());
    return JsonReader::textFormOf(QJsonValue::fromVariant(key));
}
}  // namespace

QVariant withTextKeys(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) it.value() = withTextKeys(it.value());
        return map;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) map.insert(it.key(), withTextKeys(it.value()));
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &element : list) element = withTextKeys(element);
        return list;
    }
    default: break;
    }
    // This type's id is known only at run time, so it cannot be a case label above.
    if (value.typeId() == qMetaTypeId<engine::EncodableMap>()) {
        QVariantMap map;
        // Keys with the same text form collapse into one entry: of the number 1 and the text "1",
        // the one visited later stays.
        for (const auto &[key, entry] : value.value<engine::EncodableMap>()) map.insert(keyText(key), withTextKeys(entry));
        return map;
    }
    return value;
}

bool isNumber200(const QVariant &code) {
    const int type = code.typeId();
    return (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double) && code.toDouble() == 200;
}

}  // namespace ov::ReplyMap
