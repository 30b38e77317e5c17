/*
 * Turns a QVariant tree into tagged bytes and back. Each value is one type byte followed by its
 * payload; lists and maps write a count and then call writeValue() or readValue() again for their
 * elements. The writer appends to one growing buffer and the reader moves one shared position
 * forward, so both see the same offsets, which the padding before doubles depends on. encode() and
 * decode() wrap these for whole messages and leave the caller's output untouched on failure, while
 * the streaming pair may stop half-way through a value.
 */
#include "standard_codec.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <cstring>
#include <limits>

namespace ov::engine {

namespace {

// These numbers are the wire format: changing one breaks every peer and all stored bytes. The
// reader refuses numbers missing here, such as 5, as unknown.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13,
};

// Deeper nesting than any real message; stops malicious input from exhausting the stack.
constexpr int kMaxDepth = 256;

template <typename T>
void appendRaw(QByteArray &out, T v) {
    // Copies the value in the machine's own byte order, and readRaw() takes it back the same way,
    // so both ends must agree on that order.
    out.append(reinterpret_cast<const char *>(&v), sizeof(T));
}

// Sizes below 254 take one byte; 254 and 255 announce a 16-bit or a 32-bit size. So 253 is one
// byte, 254 already takes three, and 70000 takes five.
void writeSize(QByteArray &out, quint32 size) {
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        appendRaw<quint16>(out, quint16(size));
    } else {
        out.append(char(255));
        appendRaw<quint32>(out, size);
    }
}

// Pads to a multiple counted from the start of `out`, not from the current value. A message must
// therefore start at the same alignment in the buffer it is written to and in the one it is read
// from.
void align(QByteArray &out, int alignment) {
    const qsizetype mod = out.size() % alignment;
    if (mod != 0) out.append(QByteArray(alignment - mod, '\0'));
}

// Returns false whatever the arguments, so a caller can report and leave in one statement; `error`
// may be null.
bool fail(QString *error, const QString &msg) {
    if (error) *error = msg;
    return false;
}

template <typename T>
bool readRaw(const QByteArray &bytes, qsizetype &pos, T *v) {
    // The subtraction is signed: when skipped padding has moved `pos` past the end, it turns
    // negative and the read fails. A failed read leaves `pos` where it was.
    if (pos < 0 || bytes.size() - pos < qsizetype(sizeof(T))) return false;
    // Values other than doubles are not aligned in the message, so the bytes are copied rather
    // than read through a cast pointer.
    std::memcpy(v, bytes.constData() + pos, sizeof(T));
    pos += sizeof(T);
    return true;
}

bool readSize(const QByteArray &bytes, qsizetype &pos, quint32 *size) {
    quint8 b = 0;
    if (!readRaw(bytes, pos, &b)) return false;
    // The shortest form is not demanded: 255 followed by a 32-bit 5 also reads as 5.
    if (b < 254) {
        *size = b;
        return true;
    }
    if (b == 254) {
        quint16 s = 0;
        if (!readRaw(bytes, pos, &s)) return false;
        *size = s;
        return true;
    }
    return readRaw(bytes, pos, size);
}

// Texts up to this many bytes are encoded through a reused per-thread buffer; longer ones get
// a buffer of their own, so no thread keeps megabytes after its largest message.
constexpr qsizetype kScratchBytes = 64 * 1024;

void writeText(QByteArray &out, QStringView text) {
    out.append(char(kString));
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // This is an upper bound for the encoded length, not the length itself. The size goes before
    // the text on the wire, so the text has to be encoded first to learn it.
    const qsizetype needed = encoder.requiredSpace(text.size());
    if (needed > kScratchBytes) {
        const QByteArray utf8 = text.toUtf8();
        writeSize(out, quint32(utf8.size()));
        out.append(utf8);
        return;
    }
    // Encode into a reused buffer: one allocation per string adds up on large replies.
    thread_local QVarLengthArray<char, 1024> scratch;
    scratch.resize(needed);
    // The encoder returns the end of what it wrote; the difference is the true byte count, often
    // well below `needed`.
    const qsizetype len = encoder.appendToBuffer(scratch.data(), text) - scratch.data();
    writeSize(out, quint32(len));
    out.append(scratch.constData(), len);
}

bool writeMapEntries(QByteArray &out, qsizetype count, auto &&forEach, QString *error) {
    if (count > std::numeric_limits<quint32>::max()) return fail(error, QStringLiteral("map too large"));
    writeSize(out, quint32(count));
    return forEach();
}

}  // namespace

// On false, `out` may already hold the start of the value, so the caller must discard it. A null
// QString or QByteArray is still a valid QVariant and is written as an empty text or byte list,
// not as null.
bool StandardCodec::writeValue(QByteArray &out, const QVariant &value, QString *error) {
    if (!value.isValid()) {
        out.append(char(kNull));
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out.append(char(kNull));
        return true;
    case QMetaType::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        out.append(char(kInt32));
        appendRaw<qint32>(out, qint32(value.toInt()));
        return true;
    case QMetaType::UInt: {
        const quint32 u = value.toUInt();
        // The wire has no unsigned kind: 2147483647 still fits int32, while 2147483648 is widened
        // to int64.
        if (u <= quint32(std::numeric_limits<qint32>::max())) {
            out.append(char(kInt32));
            appendRaw<qint32>(out, qint32(u));
        } else {
            out.append(char(kInt64));
            appendRaw<qint64>(out, qint64(u));
        }
        return true;
    }
    // Small values stay 64-bit too, so a qlonglong 5 comes back as a qlonglong and not as an int.
    case QMetaType::LongLong:
    case QMetaType::Long:
        out.append(char(kInt64));
        appendRaw<qint64>(out, value.toLongLong());
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 u = value.toULongLong();
        // Above the int64 maximum the value would come out negative at the reader, so it is
        // refused.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return fail(error, QStringLiteral("unsigned value out of range"));
        out.append(char(kInt64));
        appendRaw<qint64>(out, qint64(u));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(char(kFloat64));
        // The padding comes after the type byte. A lone double has its tag at offset 0, zeros at 1
        // to 7 and its value at 8 to 15.
        align(out, 8);
        appendRaw<double>(out, value.toDouble());
        return true;
    case QMetaType::QString:
        writeText(out, *static_cast<const QString *>(value.constData()));
        return true;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(char(kUint8List));
        writeSize(out, quint32(bytes.size()));
        out.append(bytes);
        return true;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        out.append(char(kList));
        writeSize(out, quint32(list.size()));
        for (const QString &s : list)
            if (!writeValue(out, s, error)) return false;
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        out.append(char(kList));
        writeSize(out, quint32(list.size()));
        for (const QVariant &v : list)
            if (!writeValue(out, v, error)) return false;
        return true;
    }
    // Entries go out in key order, so equal maps give equal bytes. A QVariantHash below has no
    // fixed order and gives no such promise.
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        out.append(char(kMap));
        return writeMapEntries(out, map.size(), [&] {
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                writeText(out, it.key());
                if (!writeValue(out, it.value(), error)) return false;
            }
            return true;
        }, error);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash map = value.toHash();
        out.append(char(kMap));
        return writeMapEntries(out, map.size(), [&] {
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                if (!writeValue(out, it.key(), error) || !writeValue(out, it.value(), error)) return false;
            }
            return true;
        }, error);
    }
    default:
        break;
    }
    // The type id of EncodableMap is assigned at run time, so it cannot be a case label above.
    if (value.typeId() == qMetaTypeId<EncodableMap>()) {
        const auto map = value.value<EncodableMap>();
        out.append(char(kMap));
        return writeMapEntries(out, map.size(), [&] {
            for (const auto &[k, v] : map) {
                if (!writeValue(out, k, error) || !writeValue(out, v, error)) return false;
            }
            return true;
        }, error);
    }
    return fail(error, QStringLiteral("unsupported value type %1").arg(QString::fromLatin1(value.typeName())));
}

// On success `pos` stands just after the value, ready for the next one. On failure it may stand
// anywhere inside the value, and `*out` is not set.
bool StandardCodec::readValue(const QByteArray &bytes, qsizetype &pos, QVariant *out, QString *error, int depth) {
    // The outermost value has depth 0, so an element at depth 256 is still read and one at 257 is
    // refused.
    if (depth > kMaxDepth) return fail(error, QStringLiteral("nesting too deep"));
    quint8 tag = 0;
    if (!readRaw(bytes, pos, &tag)) return fail(error, QStringLiteral("truncated message: missing type byte"));
    // Takes `pos` by reference, so the message names the offset where reading stopped, not where
    // the value began.
    const auto truncated = [&](const char *what) {
        return fail(error, QStringLiteral("truncated message: %1 at offset %2").arg(QLatin1String(what)).arg(pos));
    };
    switch (tag) {
    case kNull:
        *out = QVariant();
        return true;
    case kTrue:
        *out = true;
        return true;
    case kFalse:
        *out = false;
        return true;
    case kInt32: {
        qint32 v = 0;
        if (!readRaw(bytes, pos, &v)) return truncated("int32");
        *out = int(v);
        return true;
    }
    case kInt64: {
        qint64 v = 0;
        if (!readRaw(bytes, pos, &v)) return truncated("int64");
        *out = qlonglong(v);
        return true;
    }
    case kFloat64: {
        // Mirrors align() in the writer: with the tag at offset 0, `pos` is 1 here and moves by 7
        // to 8. The skipped bytes are not checked.
        const qsizetype mod = pos % 8;
        if (mod != 0) pos += 8 - mod;
        double v = 0;
        if (!readRaw(bytes, pos, &v)) return truncated("float64");
        *out = v;
        return true;
    }
    case kString:
    case kUint8List: {
        quint32 size = 0;
        if (!readSize(bytes, pos, &size)) return truncated("size");
        // Must come before the pointer is used: the size is the sender's claim and can be up to
        // 4294967295.
        if (bytes.size() - pos < qsizetype(size)) return truncated(tag == kString ? "string" : "byte list");
        const char *data = bytes.constData() + pos;
        pos += size;
        // Both branches copy the data, so the result does not depend on `bytes` staying alive.
        if (tag == kString)
            *out = QString::fromUtf8(data, qsizetype(size));
        else
            *out = QByteArray(data, qsizetype(size));
        return true;
    }
    case kList: {
        quint32 count = 0;
        // The check after this protects the reserve() below: a five-byte size could otherwise ask
        // for billions of elements.
        if (!readSize(bytes, pos, &count)) return truncated("list size");
        // Every element takes at least one byte: refuse counts the input cannot hold.
        if (bytes.size() - pos < qsizetype(count)) return truncated("list");
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            QVariant v;
            if (!readValue(bytes, pos, &v, error, depth + 1)) return false;
            list.append(v);
        }
        *out = list;
        return true;
    }
    case kMap: {
        quint32 count = 0;
        if (!readSize(bytes, pos, &count)) return truncated("map size");
        // An entry takes at least two bytes, one for each tag. With 5 bytes left, 5 / 2 gives 2,
        // so a count of 3 is refused.
        if ((bytes.size() - pos) / 2 < qsizetype(count)) return truncated("map");
        // Entries are read in wire order. Text keys, each once (the usual case), give a
        // QVariantMap; any other key or a repeated text key keeps every entry in order.
        EncodableMap entries;
        entries.reserve(count);
        bool allText = true;
        for (quint32 i = 0; i < count; ++i) {
            QVariant k, v;
            if (!readValue(bytes, pos, &k, error, depth + 1)) return false;
            if (!readValue(bytes, pos, &v, error, depth + 1)) return false;
            allText = allText && k.typeId() == QMetaType::QString;
            entries.append({std::move(k), std::move(v)});
        }
        if (allText) {
            QVariantMap textMap;
            for (const auto &[k, v] : std::as_const(entries)) textMap.insert(k.toString(), v);
            // A repeated key overwrites the earlier one in `textMap`: "a" twice gives size 1
            // against 2 entries, and the list is returned instead. An empty map passes here, so an
            // empty EncodableMap comes back as an empty QVariantMap.
            if (textMap.size() == entries.size()) {
                *out = textMap;
                return true;
            }
        }
        *out = QVariant::fromValue(entries);
        return true;
    }
    default:
        // The tag has already been consumed, so its own offset is one back.
        return fail(error, QStringLiteral("unknown type byte %1 at offset %2").arg(tag).arg(pos - 1));
    }
}

bool StandardCodec::encode(const QVariant &value, QByteArray *out, QString *error) {
    QByteArray buf;
    buf.reserve(256);
    // Writing into a local buffer keeps a half-written value out of `*out`.
    if (!writeValue(buf, value, error)) return false;
    *out = std::move(buf);
    return true;
}

QByteArray StandardCodec::encode(const QVariant &value) {
    QByteArray out;
    // A failure here looks the same as an encoded null; a caller that must tell them apart needs
    // the overload with an error.
    if (!encode(value, &out)) {
        out.clear();
        out.append(char(kNull));
    }
    return out;
}

bool StandardCodec::decode(const QByteArray &bytes, QVariant *out, QString *error) {
    qsizetype pos = 0;
    QVariant v;
    if (!readValue(bytes, pos, &v, error)) return false;
    // Only a whole message is held to this; a caller of readValue() may have more values
    // following.
    if (pos != bytes.size()) return fail(error, QStringLiteral("trailing bytes after value at offset %1").arg(pos));
    *out = v;
    return true;
}

}  // namespace ov::engine
