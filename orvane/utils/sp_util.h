#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace ov {

// The kind a read asks for; Any returns whatever is stored.
enum class SpKind { Text, Flag, Whole, Real, TextList, Any };

// The preference store could not be opened (its file exists but cannot be read or set aside).
class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Typed access to the App's preference store (PreferenceStore::shared()).
//
// getInstance/setData/getData open the store on first use; the typed accessors expect it open
// (the entry routine awaits getInstance before the first screen): until then reads give their
// default and writes do nothing and answer false. Every write changes memory at once, so a read
// right after it sees the new value; its task completes when the value is on disk.
//
// Coroutine parameters are taken by value: a caller's temporaries may be gone when they resume.
class SpUtil {
public:
    // Opens the store when it is not open yet; concurrent first uses open it once.
    // Throws PreferenceStoreError when it cannot be opened; a later call tries again.
    static QCoro::Task<SpUtil *> getInstance();

    // Writes a text or a flag; any other value writes nothing and answers false.
    static QCoro::Task<bool> setData(QString key, QVariant value);
    // The stored value as `kind`; `defValue` when the key is absent or holds another kind.
    static QCoro::Task<QVariant> getData(QString key, SpKind kind, QVariant defValue = {});
    // The stored value whatever its kind; `defValue` when absent or the store is not open.
    static QVariant getDynamic(const QString &key, const QVariant &defValue = {});

    static QString getString(const QString &key, const QString &defValue = {});
    static bool getBool(const QString &key, bool defValue = false);
    static qint64 getInt(const QString &key, qint64 defValue = 0);
    static double getDouble(const QString &key, double defValue = 0.0);
    static QStringList getStringList(const QString &key);
    // getString(), with a text that is on disk only read on a worker (PreferenceFile::readValue()).
    static QCoro::Task<QString> readString(QString key, QString defValue = {});
    // readString() as UTF-8; none when the key is absent or holds no text.
    static QCoro::Task<std::optional<QByteArray>> readUtf8(QString key);

    static QCoro::Task<bool> putString(QString key, QString value);
    // putString() of a text given as its UTF-8: a large one is stored as those bytes.
    static QCoro::Task<bool> putUtf8(QString key, QByteArray utf8);
    static QCoro::Task<bool> putBool(QString key, bool value);
    static QCoro::Task<bool> putInt(QString key, qint64 value);
    static QCoro::Task<bool> putDouble(QString key, double value);
    static QCoro::Task<bool> putStringList(QString key, QStringList value);
    static QCoro::Task<bool> remove(QString key);

    // See PreferenceFile::letGo() and revision(); false and 0 while the store is not open.
    static bool letGo(const QString &key);
    static quint64 revision(const QString &key);
    // The type of the stored value (QMetaType::UnknownType when absent), without reading it.
    static int typeIdOf(const QString &key);

private:
    SpUtil() = default;
    static QCoro::Task<bool> write(QString key, QVariant value);
    static QVariant read(const QString &key, SpKind kind, const QVariant &defValue);
};

}  // namespace ov
