/*
 * Keeps settings in a hash in memory and passes changes on to a preference file. Getters read the
 * hash alone and give the fallback when the stored kind differs. Setters go through put(), which
 * changes the hash under the mutex, notes the key in changed_ and has handOver() pass it to the
 * file on the UI thread. flush() hands over what is pending before it writes.
 */
#include "host_defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

#include "engine/process_exit.h"
#include "host/log.h"

namespace ov::host {

namespace {

// Without an application object each thread counts as the UI thread, so put() then hands over at
// once instead of posting to an event loop that isn't there.
bool onUiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The JSON text a map is kept as; none for a text that holds no map.
std::optional<QVariantMap> mapOfText(const QVariant &value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    // Text that does not parse and an array such as [1] both end here; "{}" passes and gives an
    // empty map, which differs from none.
    if (!doc.isObject()) return std::nullopt;
    return doc.object().toVariantMap();
}

}  // namespace

HostDefaults::HostDefaults(QString filePath) : file_(std::move(filePath)) {
    // The file writes behind from the UI thread's event loop, whichever thread asks first.
    if (const QCoreApplication *app = QCoreApplication::instance()) file_.moveToThread(app->thread());
    engine::PreferenceFile::Loaded loaded = engine::PreferenceFile::load(file_.path());
    if (!loaded.ok)
        qCWarning(lcStore, "host defaults: cannot read %s: %s", qPrintable(file_.path()), qPrintable(loaded.error));
    // A damaged file does not stop the launch: it was set aside, and an empty store starts.
    const QString setAside = loaded.setAsidePath;
    (void)file_.adopt(std::move(loaded));
    QMutexLocker lock(&mutex_);
    for (const QString &key : file_.keys()) values_.insert(key, file_.value(key));
    lock.unlock();
    // Only after the unlock: the import's setters lock the same mutex, which is not recursive.
    if (!setAside.isEmpty()) importEarlierFormat(setAside);
}

HostDefaults::~HostDefaults() { flush(); }

void HostDefaults::flush() {
    handOver();
    file_.flush();
}

QString HostDefaults::standardPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corvantis-vpn/host_defaults.json"));
}

HostDefaults &HostDefaults::standard() {
    // The outer static runs the lambda once, even when threads call together, so a single flush
    // hook is registered.
    static HostDefaults &defaults = [] () -> HostDefaults & {
        static HostDefaults file(standardPath());  // lives until the process ends
        // The host ends with _exit, past every destructor.
        engine::ProcessExit::addFlushHook([] { file.flush(); });
        return file;
    }();
    return defaults;
}

// Up to this version the host kept its own format: {"format": 1, "entries": {key: {"kind", "value"}}},
// whole numbers as decimal text. A file of it is set aside by the preference file; its entries
// come over, and it goes once they are written.
void HostDefaults::importEarlierFormat(const QString &path) {
    QFile earlier(path);
    if (!earlier.open(QIODevice::ReadOnly)) return;
    const QJsonObject root = QJsonDocument::fromJson(earlier.readAll()).object();
    earlier.close();
    // Text that is no JSON object gives an empty root, whose format reads as 0: the import ends
    // and the file stays.
    if (root.value(QStringLiteral("format")).toInt() != 1 || !root.value(QStringLiteral("entries")).isObject()) return;
    const QJsonObject entries = root.value(QStringLiteral("entries")).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QJsonValue value = entry.value(QStringLiteral("value"));
        if (kind == QLatin1String("flag") && value.isBool()) {
            setFlag(it.key(), value.toBool());
        } else if (kind == QLatin1String("text") && value.isString()) {
            setText(it.key(), value.toString());
        } else if (kind == QLatin1String("whole") && value.isString()) {
            bool ok = false;
            const qint64 n = value.toString().toLongLong(&ok);
            // "42" becomes 42; "4x" or a number beyond 64 bits does not parse, and the entry is
            // skipped.
            if (ok) setWhole(it.key(), n);
        } else if (kind == QLatin1String("real") && value.isDouble()) {
            setReal(it.key(), value.toDouble());
        } else if (kind == QLatin1String("texts") && value.isArray()) {
            setTexts(it.key(), value.toVariant().toStringList());
        } else if (kind == QLatin1String("map") && value.isObject()) {
            setMap(it.key(), value.toObject().toVariantMap());
        }
    }
    handOver();
    // Removed only after flush() reports success, so a failed write leaves the earlier entries on
    // disk.
    if (file_.flush()) QFile::remove(path);
}

QVariant HostDefaults::value(const QString &key) const {
    QMutexLocker lock(&mutex_);
    return values_.value(key);
}

void HostDefaults::put(const QString &key, QVariant value) {
    QMutexLocker lock(&mutex_);
    if (value.isValid()) {
        values_.insert(key, std::move(value));
    } else if (!values_.remove(key)) {
        return;
    }
    changed_.insert(key);
    if (onUiThread()) {
        // handOver() locks the mutex itself, so still holding it here would deadlock.
        lock.unlock();
        handOver();
        return;
    }
    // One queued call serves a burst: three changes from a worker post one handOver(), which finds
    // all three keys in changed_.
    if (std::exchange(handOverQueued_, true)) return;
    // Posted to file_, so it runs on that object's thread, and Qt drops the call if file_ is
    // destroyed first.
    QMetaObject::invokeMethod(&file_, [this] { handOver(); }, Qt::QueuedConnection);
}

void HostDefaults::handOver() {
    QMutexLocker lock(&mutex_);
    handOverQueued_ = false;
    // Each key goes over with the value it has now: set to 1 and then to 2, it is handed over once
    // as 2; set and then removed, it is removed from the file.
    for (const QString &key : std::as_const(changed_)) {
        const auto found = values_.constFind(key);
        if (found == values_.constEnd()) {
            file_.remove(key);
        } else {
            file_.setValue(key, *found);
        }
    }
    changed_.clear();
}

bool HostDefaults::contains(const QString &key) const {
    QMutexLocker lock(&mutex_);
    return values_.contains(key);
}

void HostDefaults::remove(const QString &key) { put(key, QVariant()); }

bool HostDefaults::flag(const QString &key, bool fallback) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

void HostDefaults::setFlag(const QString &key, bool value) { put(key, value); }

QString HostDefaults::text(const QString &key, const QString &fallback) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

void HostDefaults::setText(const QString &key, const QString &value) { put(key, value); }

qint64 HostDefaults::whole(const QString &key, qint64 fallback) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::LongLong ? v.toLongLong() : fallback;
}

// whole() accepts LongLong alone; a value stored as Int would read back as the fallback.
void HostDefaults::setWhole(const QString &key, qint64 value) { put(key, QVariant(qlonglong(value))); }

double HostDefaults::real(const QString &key, double fallback) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::Double ? v.toDouble() : fallback;
}

void HostDefaults::setReal(const QString &key, double value) {
    // JSON has no form for NaN or infinity; a value stored earlier under the key stays.
    if (!std::isfinite(value)) {
        qCWarning(lcStore, "host defaults: %s: %f cannot be stored", qPrintable(key), value);
        return;
    }
    put(key, value);
}

QStringList HostDefaults::texts(const QString &key, const QStringList &fallback) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QStringList ? v.toStringList() : fallback;
}

void HostDefaults::setTexts(const QString &key, const QStringList &value) { put(key, value); }

std::optional<QVariantMap> HostDefaults::map(const QString &key) const { return mapOfText(value(key)); }

void HostDefaults::setMap(const QString &key, const QVariantMap &value) {
    // Stored as a QString, so text() on the same key returns the JSON text.
    put(key, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(QJsonDocument::Compact)));
}

}  // namespace ov::host
