#include "host_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

#include "engine/process_exit.h"
#include "host/file_path.h"
#include "host/log.h"

namespace ov::host {

namespace {
const QString kKind = QStringLiteral("kind");
const QString kValue = QStringLiteral("value");
const QString kEntries = QStringLiteral("entries");
const QString kFlag = QStringLiteral("flag");
const QString kText = QStringLiteral("text");
const QString kWhole = QStringLiteral("whole");
const QString kReal = QStringLiteral("real");
const QString kTexts = QStringLiteral("texts");
const QString kMap = QStringLiteral("map");
}  // namespace

HostDefaults::HostDefaults(QString filePath) : path_(std::move(filePath)) {
    writer_.setMaxThreadCount(1);
    load();
}

HostDefaults::~HostDefaults() { flush(); }

void HostDefaults::flush() { writer_.waitForDone(); }

QString HostDefaults::standardPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("corvantis-vpn/host_defaults.json"));
}

HostDefaults &HostDefaults::standard() {
    static HostDefaults &defaults = [] () -> HostDefaults & {
        static HostDefaults file(standardPath());  // lives until the process ends
        // The host ends with _exit, past every destructor.
        engine::ProcessExit::addFlushHook([] { file.flush(); });
        return file;
    }();
    return defaults;
}

void HostDefaults::load() {
    QFile file(path_);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore, "host defaults: cannot read %s: %s", qPrintable(path_), qPrintable(file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        // A damaged file must not stop the launch; it is replaced at the next change.
        qCWarning(lcStore, "host defaults: %s is not readable (%s); starting empty", qPrintable(path_),
                  qPrintable(error.errorString()));
        return;
    }
    entries_ = doc.object().value(kEntries).toObject();
}

void HostDefaults::scheduleWrite() {
    if (writeQueued_) return;  // the queued write takes this change too
    writeQueued_ = true;
    writer_.start([this] { writeLatest(); });
}

void HostDefaults::writeLatest() {
    QJsonObject entries;
    {
        QMutexLocker lock(&mutex_);
        writeQueued_ = false;
        entries = entries_;
    }
    save(entries);
}

void HostDefaults::save(const QJsonObject &entries) const {
    if (!FilePath::ensurePrivateFolder(QFileInfo(path_).absolutePath())) return;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStore, "host defaults: cannot write %s: %s", qPrintable(path_), qPrintable(file.errorString()));
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonObject root{{QStringLiteral("format"), 1}, {kEntries, entries}};
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qCWarning(lcStore, "host defaults: cannot write %s: %s", qPrintable(path_), qPrintable(file.errorString()));
}

QJsonValue HostDefaults::valueOfKind(const QString &key, const QString &kind) const {
    QMutexLocker lock(&mutex_);
    const QJsonObject entry = entries_.value(key).toObject();
    if (entry.value(kKind).toString() != kind) return QJsonValue::Undefined;
    return entry.value(kValue);
}

void HostDefaults::put(const QString &key, const QString &kind, const QJsonValue &value) {
    QMutexLocker lock(&mutex_);
    entries_.insert(key, QJsonObject{{kKind, kind}, {kValue, value}});
    scheduleWrite();
}

bool HostDefaults::contains(const QString &key) const {
    QMutexLocker lock(&mutex_);
    return entries_.contains(key);
}

void HostDefaults::remove(const QString &key) {
    QMutexLocker lock(&mutex_);
    if (!entries_.contains(key)) return;
    entries_.remove(key);
    scheduleWrite();
}

bool HostDefaults::flag(const QString &key, bool fallback) const {
    const QJsonValue v = valueOfKind(key, kFlag);
    return v.isBool() ? v.toBool() : fallback;
}

void HostDefaults::setFlag(const QString &key, bool value) { put(key, kFlag, value); }

QString HostDefaults::text(const QString &key, const QString &fallback) const {
    const QJsonValue v = valueOfKind(key, kText);
    return v.isString() ? v.toString() : fallback;
}

void HostDefaults::setText(const QString &key, const QString &value) { put(key, kText, value); }

qint64 HostDefaults::whole(const QString &key, qint64 fallback) const {
    // Kept as decimal text: a JSON number would lose 64-bit values above 2^53.
    const QJsonValue v = valueOfKind(key, kWhole);
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : fallback;
}

void HostDefaults::setWhole(const QString &key, qint64 value) { put(key, kWhole, QString::number(value)); }

double HostDefaults::real(const QString &key, double fallback) const {
    const QJsonValue v = valueOfKind(key, kReal);
    return v.isDouble() ? v.toDouble() : fallback;
}

void HostDefaults::setReal(const QString &key, double value) {
    if (!std::isfinite(value)) {
        qCWarning(lcStore, "host defaults: %s: %f cannot be stored", qPrintable(key), value);
        return;
    }
    put(key, kReal, value);
}

QStringList HostDefaults::texts(const QString &key, const QStringList &fallback) const {
    const QJsonValue v = valueOfKind(key, kTexts);
    if (!v.isArray()) return fallback;
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString()) return fallback;
        out << e.toString();
    }
    return out;
}

void HostDefaults::setTexts(const QString &key, const QStringList &value) {
    put(key, kTexts, QJsonArray::fromStringList(value));
}

std::optional<QVariantMap> HostDefaults::map(const QString &key) const {
    const QJsonValue v = valueOfKind(key, kMap);
    if (!v.isObject()) return std::nullopt;
    return v.toObject().toVariantMap();
}

void HostDefaults::setMap(const QString &key, const QVariantMap &value) {
    put(key, kMap, QJsonObject::fromVariantMap(value));
}

}  // namespace ov::host
