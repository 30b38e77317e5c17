#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

#include "orvane/utils/sp_util.h"

namespace ov {

// Every key a Pref was declared with (not the ones a PrefFamily builds), in declaration order.
const QStringList &declaredPreferenceKeys();
void declarePreferenceKey(const QString &key);

// One preference: its key in the store, its type and the value an absent key reads as. Declared
// once (orvane/utils/prefs.h) and read and written only through the declaration. Reads and
// writes follow SpUtil: a value of another kind reads as the default; a write changes memory at
// once and its task completes when the value is on disk.
template <typename T>
class Pref {
public:
    Pref(QString key, T defaultValue) : key_(std::move(key)), default_(std::move(defaultValue)) {
        declarePreferenceKey(key_);
    }

    const QString &key() const { return key_; }
    const T &defaultValue() const { return default_; }

    // The stored value; the default when absent, of another kind or the store is not open yet.
    T value() const { return valueOr(default_); }
    // The stored value; `fallback` where value() gives the default.
    T valueOr(const T &fallback) const {
        if constexpr (std::is_same_v<T, bool>) return SpUtil::getBool(key_, fallback);
        else if constexpr (std::is_same_v<T, qint64>) return SpUtil::getInt(key_, fallback);
        else if constexpr (std::is_same_v<T, double>) return SpUtil::getDouble(key_, fallback);
        else if constexpr (std::is_same_v<T, QString>) return SpUtil::getString(key_, fallback);
        else {
            static_assert(std::is_same_v<T, QStringList>, "a preference is a flag, whole number, real, text or list of texts");
            return isStored() ? SpUtil::getStringList(key_) : fallback;
        }
    }
    // value(), for a text kept in a file of its own read there on a worker rather than on the
    // calling thread: for the large texts of prefs::readOnDemandKeys().
    QCoro::Task<QString> read() const
        requires std::is_same_v<T, QString>
    {
        return SpUtil::readString(key_, default_);
    }
    // read() as UTF-8; none when no text is stored.
    QCoro::Task<std::optional<QByteArray>> readUtf8() const
        requires std::is_same_v<T, QString>
    {
        return SpUtil::readUtf8(key_);
    }
    // value() after opening the store when it is not open yet.
    QCoro::Task<T> load() const { return loadFrom(key_, default_); }
    // True when the store holds a value of this preference's kind.
    bool isStored() const { return SpUtil::typeIdOf(key_) == QMetaType::fromType<Stored>().id(); }

    QCoro::Task<bool> set(T value) const {
        if constexpr (std::is_same_v<T, bool>) return SpUtil::putBool(key_, value);
        else if constexpr (std::is_same_v<T, qint64>) return SpUtil::putInt(key_, value);
        else if constexpr (std::is_same_v<T, double>) return SpUtil::putDouble(key_, value);
        else if constexpr (std::is_same_v<T, QString>) return SpUtil::putString(key_, std::move(value));
        else return SpUtil::putStringList(key_, std::move(value));
    }
    // set() of a text given as its UTF-8: one of megabytes is stored without a text made of it.
    QCoro::Task<bool> setUtf8(QByteArray utf8) const
        requires std::is_same_v<T, QString>
    {
        return SpUtil::putUtf8(key_, std::move(utf8));
    }
    // For a large text read rarely: lets go of its copy in memory once its file holds it; value()
    // then reads it from disk. True when it is on disk only now.
    bool letGo() const { return SpUtil::letGo(key_); }
    // Changes with every write or removal of this preference in this process.
    quint64 revision() const { return SpUtil::revision(key_); }
    // Removes the stored value, so the preference reads as its default again.
    QCoro::Task<bool> reset() const { return SpUtil::remove(key_); }

private:
    template <typename>
    friend class PrefFamily;
    struct Undeclared {};
    Pref(Undeclared, QString key, T defaultValue) : key_(std::move(key)), default_(std::move(defaultValue)) {}

    // The store keeps whole numbers as qlonglong.
    using Stored = std::conditional_t<std::is_same_v<T, qint64>, qlonglong, T>;

    static constexpr SpKind kind() {
        if constexpr (std::is_same_v<T, bool>) return SpKind::Flag;
        else if constexpr (std::is_same_v<T, qint64>) return SpKind::Whole;
        else if constexpr (std::is_same_v<T, double>) return SpKind::Real;
        else if constexpr (std::is_same_v<T, QString>) return SpKind::Text;
        else return SpKind::TextList;
    }

    // Coroutine parameters by value: the declaration outlives the call, a family's Pref may not.
    static QCoro::Task<T> loadFrom(QString key, T fallback) {
        const QVariant stored = co_await SpUtil::getData(key, kind(), QVariant::fromValue(Stored(fallback)));
        co_return stored.value<Stored>();
    }

    QString key_;
    T default_;
};

// Preferences whose key is a fixed prefix and a name (a user id, a notice id).
template <typename T>
class PrefFamily {
public:
    PrefFamily(QString prefix, T defaultValue) : prefix_(std::move(prefix)), default_(std::move(defaultValue)) {}

    const QString &prefix() const { return prefix_; }
    Pref<T> of(const QString &name) const { return Pref<T>(typename Pref<T>::Undeclared{}, prefix_ + name, default_); }

private:
    QString prefix_;
    T default_;
};

}  // namespace ov
