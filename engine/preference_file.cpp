#include "preference_file.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cmath>

namespace ov::engine {

namespace {

const QString kVersionField = QStringLiteral("version");
const QString kValuesField = QStringLiteral("values");
const QString kKindField = QStringLiteral("kind");
const QString kValueField = QStringLiteral("value");

QString kindName(PreferenceFile::Kind kind) {
    switch (kind) {
    case PreferenceFile::Kind::Text: return QStringLiteral("text");
    case PreferenceFile::Kind::Flag: return QStringLiteral("flag");
    case PreferenceFile::Kind::Whole: return QStringLiteral("whole");
    case PreferenceFile::Kind::Real: return QStringLiteral("real");
    case PreferenceFile::Kind::TextList: return QStringLiteral("textList");
    }
    return {};
}

QJsonValue toJson(PreferenceFile::Kind kind, const QVariant &value) {
    switch (kind) {
    case PreferenceFile::Kind::Text: return value.toString();
    case PreferenceFile::Kind::Flag: return value.toBool();
    case PreferenceFile::Kind::Whole: return value.toLongLong();
    case PreferenceFile::Kind::Real: return value.toDouble();
    case PreferenceFile::Kind::TextList: return QJsonArray::fromStringList(value.toStringList());
    }
    return {};
}

// The stored value of one entry, or invalid when the entry is malformed.
QVariant fromJson(const QJsonValue &entry) {
    if (!entry.isObject()) return {};
    const QJsonObject object = entry.toObject();
    const QString kind = object.value(kKindField).toString();
    const QJsonValue value = object.value(kValueField);
    if (kind == QLatin1String("text") && value.isString()) return value.toString();
    if (kind == QLatin1String("flag") && value.isBool()) return value.toBool();
    if (kind == QLatin1String("whole") && value.isDouble()) {
        // toInteger() answers its default for fractions and out-of-range numbers.
        const qint64 a = value.toInteger(0), b = value.toInteger(1);
        if (a != b) return {};
        return QVariant(qlonglong(a));
    }
    if (kind == QLatin1String("real") && value.isDouble()) return value.toDouble();
    if (kind == QLatin1String("textList") && value.isArray()) {
        QStringList list;
        for (const QJsonValue &element : value.toArray()) {
            if (!element.isString()) return {};
            list.append(element.toString());
        }
        return list;
    }
    return {};
}

// Parses a whole file; nullopt when it is not a store of this format version.
std::optional<QHash<QString, QVariant>> parse(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(kVersionField);
    if (!version.isDouble() || version.toInteger(-1) != PreferenceFile::kFormatVersion) return std::nullopt;
    if (!root.value(kValuesField).isObject()) return std::nullopt;
    const QJsonObject entries = root.value(kValuesField).toObject();
    QHash<QString, QVariant> values;
    values.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        QVariant value = fromJson(it.value());
        if (!value.isValid()) return std::nullopt;
        values.insert(it.key(), std::move(value));
    }
    return values;
}

// Renames an unreadable file beside itself with a timestamp; the new name, or empty on failure.
QString setAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

}  // namespace

struct PreferenceFile::Job {
    quint64 generation = 0;
    QHash<QString, QVariant> values;
    bool ok = false;
};

PreferenceFile::PreferenceFile(QString path, QObject *parent) : QObject(parent), path_(std::move(path)) {
    pool_.setMaxThreadCount(1);
}

PreferenceFile::~PreferenceFile() { flush(); }

PreferenceFile::Loaded PreferenceFile::load(const QString &path) {
    Loaded loaded;
    const QFileInfo info(path);
    if (!info.exists()) {
        loaded.ok = true;
        return loaded;
    }
    if (!info.isFile()) {
        loaded.error = QStringLiteral("not a file: %1").arg(path);
        return loaded;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        loaded.error = file.errorString();
        return loaded;
    }
    file.close();
    if (auto values = parse(bytes)) {
        loaded.values = std::move(*values);
        loaded.ok = true;
        return loaded;
    }
    loaded.setAsidePath = setAside(path);
    if (loaded.setAsidePath.isEmpty()) {
        loaded.error = QStringLiteral("cannot move the unreadable file %1 aside").arg(path);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

bool PreferenceFile::adopt(Loaded loaded) {
    if (!loaded.ok) return false;
    values_ = std::move(loaded.values);
    open_ = true;
    return true;
}

std::optional<PreferenceFile::Kind> PreferenceFile::kindOf(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString: return Kind::Text;
    case QMetaType::Bool: return Kind::Flag;
    case QMetaType::Int:
    case QMetaType::LongLong: return Kind::Whole;
    case QMetaType::Double:
        if (!std::isfinite(value.toDouble())) return std::nullopt;  // JSON has no NaN or infinity
        return Kind::Real;
    case QMetaType::QStringList: return Kind::TextList;
    case QMetaType::QVariantList:
        for (const QVariant &element : value.toList())
            if (element.typeId() != QMetaType::QString) return std::nullopt;
        return Kind::TextList;
    default: return std::nullopt;
    }
}

bool PreferenceFile::setValue(const QString &key, const QVariant &value) {
    if (!open_) return false;
    const std::optional<Kind> kind = kindOf(value);
    if (!kind) return false;
    switch (*kind) {
    case Kind::Whole: values_.insert(key, QVariant(value.toLongLong())); break;
    case Kind::TextList: values_.insert(key, QVariant(value.toStringList())); break;
    default: values_.insert(key, value); break;
    }
    markChanged();
    return true;
}

bool PreferenceFile::remove(const QString &key) {
    if (!open_) return false;
    if (values_.remove(key)) markChanged();
    return true;
}

void PreferenceFile::markChanged() {
    ++changes_;
    scheduleSave();
}

// Saves start from the event loop, so a burst of changes in one turn costs one write.
void PreferenceFile::scheduleSave() {
    if (saveScheduled_) return;
    saveScheduled_ = true;
    QTimer::singleShot(0, this, &PreferenceFile::startSave);
}

void PreferenceFile::startSave() {
    saveScheduled_ = false;
    if (inFlight_ || saved_ >= changes_) return;  // a running save restarts us when it ends
    auto job = std::make_shared<Job>();
    job->generation = changes_;
    job->values = values_;  // shared until the next change detaches it
    inFlight_ = job;
    const QString path = path_;
    pool_.start([this, job, path] {
        job->ok = write(path, job->values);
        // The destructor waits for this pool, so `this` is alive here; a call still queued
        // when it is destroyed is dropped by Qt.
        QMetaObject::invokeMethod(this, [this, job] {
            if (job != inFlight_) return;  // flush() took care of it
            finishSave(job);
            if (changes_ > job->generation) scheduleSave();
        }, Qt::QueuedConnection);
    });
}

void PreferenceFile::finishSave(std::shared_ptr<Job> job) {
    inFlight_.reset();
    if (job->ok)
        saved_ = std::max(saved_, job->generation);
    else
        failed_ = std::max(failed_, job->generation);
    emit saveFinished(job->ok);
}

QCoro::Task<bool> PreferenceFile::waitSaved() {
    const quint64 target = changes_;
    while (true) {
        if (saved_ >= target) co_return true;
        if (failed_ >= target) co_return false;
        co_await qCoro(this, &PreferenceFile::saveFinished);
    }
}

bool PreferenceFile::flush() {
    if (inFlight_) {
        pool_.waitForDone();
        finishSave(inFlight_);
    }
    if (saved_ < changes_) {
        auto job = std::make_shared<Job>();
        job->generation = changes_;
        job->ok = write(path_, values_);
        finishSave(job);
    }
    return saved_ >= changes_;
}

bool PreferenceFile::write(const QString &path, const QHash<QString, QVariant> &values) {
    QJsonObject entries;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Kind kind = *kindOf(it.value());
        entries.insert(it.key(), QJsonObject{{kKindField, kindName(kind)}, {kValueField, toJson(kind, it.value())}});
    }
    const QJsonObject root{{kVersionField, kFormatVersion}, {kValuesField, entries}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0) return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Before any content: the temporary file would otherwise take the umask's mode.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();  // syncs, then renames over the old file
}

}  // namespace ov::engine
