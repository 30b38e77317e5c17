#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include "engine_export.h"

namespace ov::engine {

// A map whose keys are not all texts. Maps with text keys travel as QVariantMap.
using EncodableMap = QList<QPair<QVariant, QVariant>>;

// The channel's standard message codec.
// null = invalid QVariant; bool; int32 = int; int64 = qlonglong; double; UTF-8 text = QString;
// byte list = QByteArray; list = QVariantList/QStringList; map = QVariantMap/QVariantHash/EncodableMap.
// Ints and doubles keep their kind; a present null in a map stays present.
class OV_ENGINE_EXPORT StandardCodec {
public:
    static bool encode(const QVariant &value, QByteArray *out, QString *error = nullptr);
    static QByteArray encode(const QVariant &value);  // unsupported kinds become null

    // Decodes exactly one value spanning all of `bytes`.
    static bool decode(const QByteArray &bytes, QVariant *out, QString *error = nullptr);

    // Streaming helpers used by the method codec.
    static bool writeValue(QByteArray &out, const QVariant &value, QString *error);
    static bool readValue(const QByteArray &bytes, qsizetype &pos, QVariant *out, QString *error, int depth = 0);
};

}  // namespace ov::engine

Q_DECLARE_METATYPE(ov::engine::EncodableMap)
