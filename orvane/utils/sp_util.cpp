/*
 * Puts typed reads and writes in front of the one shared PreferenceStore, which holds all the
 * state; the SpUtil object itself carries none. Synchronous reads meet in read(), which gives the
 * default while the store is closed or when holds() finds another type. Most writes meet in
 * write(), which changes the value first and then waits for the save. Only getInstance(),
 * setData() and getData() open the store, so one of them has to finish before the other calls are
 * of use.
 */
#include "sp_util.h"

#include "preference_store.h"

namespace ov {

namespace {

// Compares exact type ids and converts nothing: the text "true" is no Flag and a plain Int is no
// Whole, so such values read as the default.
bool holds(const QVariant &value, SpKind kind) {
    switch (kind) {
    case SpKind::Text: return value.typeId() == QMetaType::QString;
    case SpKind::Flag: return value.typeId() == QMetaType::Bool;
    case SpKind::Whole: return value.typeId() == QMetaType::LongLong;
    case SpKind::Real: return value.typeId() == QMetaType::Double;
    case SpKind::TextList: return value.typeId() == QMetaType::QStringList;
    case SpKind::Any: return value.isValid();
    }
    return false;
}

}  // namespace

QCoro::Task<SpUtil *> SpUtil::getInstance() {
    static SpUtil instance;
    PreferenceStore &store = PreferenceStore::shared();
    // Awaited on every call, also when the store is already open; a failure reaches the caller as
    // an exception, not as a null pointer.
    if (!co_await store.open())
        throw PreferenceStoreError("preferences cannot be opened: " + store.lastError().toStdString());
    co_return &instance;
}

QCoro::Task<bool> SpUtil::setData(QString key, QVariant value) {
    // A store that cannot be opened makes this throw; false means the value was refused or not
    // saved.
    if (!PreferenceStore::shared().isOpen()) co_await getInstance();
    const int type = value.typeId();
    // Checked after the opening, so a refused number still leaves the store open.
    if (type != QMetaType::QString && type != QMetaType::Bool) co_return false;
    co_return co_await write(std::move(key), std::move(value));
}

QCoro::Task<QVariant> SpUtil::getData(QString key, SpKind kind, QVariant defValue) {
    if (!PreferenceStore::shared().isOpen()) co_await getInstance();
    co_return read(key, kind, defValue);
}

QVariant SpUtil::getDynamic(const QString &key, const QVariant &defValue) { return read(key, SpKind::Any, defValue); }

QVariant SpUtil::read(const QString &key, SpKind kind, const QVariant &defValue) {
    PreferenceStore &store = PreferenceStore::shared();
    if (!store.isOpen()) return defValue;
    const QVariant value = store.file().value(key);
    return holds(value, kind) ? value : defValue;
}

QString SpUtil::getString(const QString &key, const QString &defValue) {
    return read(key, SpKind::Text, defValue).toString();
}

// Repeats the checks of read() because the value comes from an awaited call; the default also
// covers a closed store.
QCoro::Task<QString> SpUtil::readString(QString key, QString defValue) {
    PreferenceStore &store = PreferenceStore::shared();
    if (!store.isOpen()) co_return defValue;
    const QVariant value = co_await store.file().readValue(key);
    co_return holds(value, SpKind::Text) ? value.toString() : defValue;
}

QCoro::Task<std::optional<QByteArray>> SpUtil::readUtf8(QString key) {
    PreferenceStore &store = PreferenceStore::shared();
    if (!store.isOpen()) co_return std::nullopt;
    co_return co_await store.file().readUtf8(std::move(key));
}

bool SpUtil::getBool(const QString &key, bool defValue) { return read(key, SpKind::Flag, defValue).toBool(); }

qint64 SpUtil::getInt(const QString &key, qint64 defValue) {
    return read(key, SpKind::Whole, qlonglong(defValue)).toLongLong();
}

double SpUtil::getDouble(const QString &key, double defValue) { return read(key, SpKind::Real, defValue).toDouble(); }

// An empty list can mean absent, another type, a closed store or a list stored empty.
QStringList SpUtil::getStringList(const QString &key) { return read(key, SpKind::TextList, QStringList()).toStringList(); }

// A QCoro task runs at once up to its first suspension, so setValue() has been called when the
// caller receives the task, awaited or not. A refused value returns false without waiting for a
// save.
QCoro::Task<bool> SpUtil::write(QString key, QVariant value) {
    ov::engine::PreferenceFile &file = PreferenceStore::shared().file();
    if (!file.setValue(key, value)) co_return false;
    co_return co_await file.waitSaved();
}

QCoro::Task<bool> SpUtil::putString(QString key, QString value) { return write(std::move(key), value); }

QCoro::Task<bool> SpUtil::putUtf8(QString key, QByteArray utf8) {
    ov::engine::PreferenceFile &file = PreferenceStore::shared().file();
    if (!file.setUtf8(key, std::move(utf8))) co_return false;
    co_return co_await file.waitSaved();
}
QCoro::Task<bool> SpUtil::putBool(QString key, bool value) { return write(std::move(key), value); }
// Stored as LongLong because holds() accepts no other id for Whole: 5 kept as an Int would be
// turned away.
QCoro::Task<bool> SpUtil::putInt(QString key, qint64 value) { return write(std::move(key), qlonglong(value)); }
QCoro::Task<bool> SpUtil::putDouble(QString key, double value) { return write(std::move(key), value); }
QCoro::Task<bool> SpUtil::putStringList(QString key, QStringList value) { return write(std::move(key), value); }

QCoro::Task<bool> SpUtil::remove(QString key) {
    ov::engine::PreferenceFile &file = PreferenceStore::shared().file();
    if (!file.remove(key)) co_return false;
    co_return co_await file.waitSaved();
}

bool SpUtil::letGo(const QString &key) {
    PreferenceStore &store = PreferenceStore::shared();
    return store.isOpen() && store.file().letGo(key);
}

// UnknownType stands for both an absent key and a closed store.
int SpUtil::typeIdOf(const QString &key) {
    PreferenceStore &store = PreferenceStore::shared();
    return store.isOpen() ? store.file().typeIdOf(key) : int(QMetaType::UnknownType);
}

quint64 SpUtil::revision(const QString &key) {
    PreferenceStore &store = PreferenceStore::shared();
    return store.isOpen() ? store.file().revision(key) : 0;
}

}  // namespace ov
