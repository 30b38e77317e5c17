#include "preference_file.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>

#include "threads.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

namespace ov::engine {

namespace {

const QString kVersionField = QStringLiteral("version");
const QString kValuesField = QStringLiteral("values");
const QString kKindField = QStringLiteral("kind");
const QString kValueField = QStringLiteral("value");
const QString kFileField = QStringLiteral("file");

// Beside the store "<store>": "<store>.value-<32 hex digits>" holds one large text as UTF-8, and
// QSaveFile's temporaries are the final name followed by "." and six letters or digits.
bool matchesAfterStoreName(const QString &name, const QString &storeName, const QRegularExpression &tail) {
    return name.startsWith(storeName) && tail.match(name.mid(storeName.size())).hasMatch();
}

bool isValueFileName(const QString &name, const QString &storeName) {
    static const QRegularExpression tail(QStringLiteral("^\\.value-[0-9a-f]{32}$"));
    return matchesAfterStoreName(name, storeName, tail);
}

bool isTemporaryName(const QString &name, const QString &storeName) {
    static const QRegularExpression tail(QStringLiteral("^(\\.value-[0-9a-f]{32})?\\.[A-Za-z0-9]{6}$"));
    return matchesAfterStoreName(name, storeName, tail);
}

QString newValueFileName(const QString &storeName) {
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    return storeName + QStringLiteral(".value-") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
}

// A large text given as its UTF-8 (setUtf8()) is held as those bytes until it is read.
bool isUtf8Text(const QVariant &value) { return value.typeId() == QMetaType::QByteArray; }

bool isLargeText(const QVariant &value) {
    if (isUtf8Text(value)) return true;
    return value.typeId() == QMetaType::QString && value.toString().size() > PreferenceFile::kLargeTextChars;
}

QVariant asText(QVariant value) {
    return isUtf8Text(value) ? QVariant(QString::fromUtf8(value.toByteArray())) : value;
}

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

struct Parsed {
    QHash<QString, QVariant> values;
    QHash<QString, QString> valueFiles;  // key -> value file, for entries kept outside
};

// Parses a whole file; nullopt when it is not a store of this format version.
std::optional<Parsed> parse(const QByteArray &bytes, const QString &storeName) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(kVersionField);
    if (!version.isDouble() || version.toInteger(-1) != PreferenceFile::kFormatVersion) return std::nullopt;
    if (!root.value(kValuesField).isObject()) return std::nullopt;
    const QJsonObject entries = root.value(kValuesField).toObject();
    Parsed parsed;
    parsed.values.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.contains(kFileField)) {
            const QString file = entry.value(kFileField).toString();
            if (entry.value(kKindField).toString() != QLatin1String("text") || !isValueFileName(file, storeName))
                return std::nullopt;
            parsed.valueFiles.insert(it.key(), file);
            continue;
        }
        QVariant value = fromJson(it.value());
        if (!value.isValid()) return std::nullopt;
        parsed.values.insert(it.key(), std::move(value));
    }
    return parsed;
}

// A value file's bytes; nullopt, with a warning, when it cannot be read.
std::optional<QByteArray> readValueFileBytes(const QString &path, const QString &key) {
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        qWarning("preferences: the value of \"%s\" cannot be read: %s", qPrintable(key), qPrintable(file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

// A value file's text; nullopt, with a warning, when it cannot be read.
std::optional<QString> readValueFile(const QString &path, const QString &key) {
    std::optional<QByteArray> bytes = readValueFileBytes(path, key);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Reads the value files the store names into `loaded`, but for those of `readOnDemand`, which
// only must exist. A value whose file is gone or cannot be read is dropped: the rest of the
// store is still good.
void readValueFiles(const QString &folder, const QHash<QString, QString> &files, const QSet<QString> &readOnDemand,
                    PreferenceFile::Loaded &loaded) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.value();
        if (readOnDemand.contains(it.key())) {
            if (!QFileInfo(path).isFile()) {
                qWarning("preferences: the value of \"%s\" is lost: its file is gone", qPrintable(it.key()));
                continue;
            }
            loaded.onDisk.insert(it.key());
        } else if (std::optional<QString> text = readValueFile(path, it.key())) {
            loaded.values.insert(it.key(), std::move(*text));
        } else {
            continue;
        }
        loaded.valueFiles.insert(it.key(), it.value());
    }
}

// Removes what a killed writer left beside the store: its temporaries and, once the store has
// been read, value files the store does not name.
void removeLeftovers(const QString &folder, const QString &storeName, const QHash<QString, QString> *named) {
    const QDir dir(folder);
    const QStringList entries = dir.entryList({storeName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : entries) {
        const bool orphan = named && isValueFileName(name, storeName) && !named->values().contains(name);
        if (orphan || isTemporaryName(name, storeName)) QFile::remove(dir.filePath(name));
    }
}

// Creates every missing folder of `folder` with mode 0700, whatever the umask.
bool makePrivateFolders(const QString &folder) {
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at) break;
        at = parent;
    }
    for (const QString &path : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
        if (::chmod(native.constData(), S_IRWXU) != 0) return false;
    }
    return QFileInfo(folder).isDir();
}

// Replaces `path` with `bytes` as a whole: mode 0600, synced, then renamed over the old file.
bool saveAtomically(const QString &path, const QByteArray &bytes) {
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
    return file.commit();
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
    QSet<QString> onDisk;                 // large texts whose files stay as they are
    QHash<QString, QString> filesBefore;  // value files as the store on disk names them
    QSet<QString> changed;                // keys changed since that store was written
    QHash<QString, QString> filesAfter;   // value files the new store names
    bool ok = false;
};

PreferenceFile::PreferenceFile(QString path, QObject *parent) : QObject(parent), path_(std::move(path)) {}

void PreferenceFile::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    firstRetry_ = first;
    longestRetry_ = std::max(first, longest);
    nextRetry_ = first;
}

PreferenceFile::~PreferenceFile() { flush(); }

PreferenceFile::Loaded PreferenceFile::load(const QString &path, const QSet<QString> &readOnDemand) {
    Loaded loaded;
    const QFileInfo info(path);
    const QString folder = info.absolutePath(), storeName = info.fileName();
    removeLeftovers(folder, storeName, nullptr);
    if (!info.exists()) {
        const QHash<QString, QString> none;
        removeLeftovers(folder, storeName, &none);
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
    if (auto parsed = parse(bytes, storeName)) {
        loaded.values = std::move(parsed->values);
        readValueFiles(folder, parsed->valueFiles, readOnDemand, loaded);
        removeLeftovers(folder, storeName, &parsed->valueFiles);
        loaded.ok = true;
        return loaded;
    }
    // The value files stay: the file set aside may name them.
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
    valueFiles_ = std::move(loaded.valueFiles);
    onDisk_ = std::move(loaded.onDisk);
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

QString PreferenceFile::valueFilePath(const QString &key) const {
    return QFileInfo(path_).absolutePath() + QLatin1Char('/') + valueFiles_.value(key);
}

QVariant PreferenceFile::value(const QString &key) const {
    if (!onDisk_.contains(key)) return asText(values_.value(key));
    std::optional<QString> text = readValueFile(valueFilePath(key), key);
    return text ? QVariant(std::move(*text)) : QVariant();
}

template <typename Result, typename FromFile, typename FromMemory>
QCoro::Task<Result> PreferenceFile::readOffThread(QString key, FromFile fromFile, FromMemory fromMemory) {
    const QPointer<PreferenceFile> self(this);
    while (onDisk_.contains(key)) {
        const quint64 asked = revision(key);
        auto reading = takeResult(engine::async(fromFile, valueFilePath(key), key));
        Result result = co_await reading;
        if (!self) co_return Result();
        // Changed meanwhile: its file may be gone, and what was read is not the value now.
        if (asked == revision(key)) co_return result;
    }
    // A large text in memory is converted off this thread too; so is its copy freed.
    auto converting = takeResult(engine::async(fromMemory, values_.value(key)));
    co_return co_await converting;
}

QCoro::Task<QVariant> PreferenceFile::readValue(QString key) {
    if (!onDisk_.contains(key) && !isUtf8Text(values_.value(key))) co_return values_.value(key);
    co_return co_await readOffThread<QVariant>(
        std::move(key),
        [](const QString &path, const QString &key) {
            std::optional<QString> text = readValueFile(path, key);
            return text ? QVariant(std::move(*text)) : QVariant();
        },
        &asText);
}

QCoro::Task<std::optional<QByteArray>> PreferenceFile::readUtf8(QString key) {
    co_return co_await readOffThread<std::optional<QByteArray>>(
        std::move(key), &readValueFileBytes, [](const QVariant &value) -> std::optional<QByteArray> {
            if (isUtf8Text(value)) return value.toByteArray();
            if (value.typeId() != QMetaType::QString) return std::nullopt;
            return value.toString().toUtf8();
        });
}

bool PreferenceFile::letGo(const QString &key) {
    if (onDisk_.contains(key)) return true;
    const auto found = values_.constFind(key);
    if (found == values_.constEnd() || !isLargeText(*found) || !valueFiles_.contains(key)) return false;
    // A change not yet on disk, or one a running save carries: the file does not hold it yet.
    if (changedKeys_.contains(key) || (inFlight_ && inFlight_->changed.contains(key))) return false;
    engine::release(QVariant(*found));
    values_.erase(found);
    onDisk_.insert(key);
    return true;
}

bool PreferenceFile::setValue(const QString &key, const QVariant &value) {
    if (!open_) return false;
    const std::optional<Kind> kind = kindOf(value);
    if (!kind) return false;
    switch (*kind) {
    case Kind::Whole: store(key, QVariant(value.toLongLong())); break;
    case Kind::TextList: store(key, QVariant(value.toStringList())); break;
    default: store(key, value); break;
    }
    return true;
}

bool PreferenceFile::setUtf8(const QString &key, QByteArray utf8) {
    if (utf8.size() <= kLargeTextChars) return setValue(key, QString::fromUtf8(utf8));
    if (!open_) return false;
    store(key, QVariant(std::move(utf8)));
    return true;
}

void PreferenceFile::store(const QString &key, QVariant value) {
    onDisk_.remove(key);
    if (QVariant old = values_.value(key); isLargeText(old)) engine::release(std::move(old));
    values_.insert(key, std::move(value));
    markChanged(key);
}

bool PreferenceFile::remove(const QString &key) {
    if (!open_) return false;
    const bool wasOnDisk = onDisk_.remove(key);
    if (values_.remove(key) || wasOnDisk) markChanged(key);
    return true;
}

void PreferenceFile::markChanged(const QString &key) {
    ++changes_;
    ++revisions_[key];
    changedKeys_.insert(key);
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
    auto job = makeJob();
    inFlight_ = job;
    const QString path = path_;
    writing_ = engine::async([self = QPointer<PreferenceFile>(this), job, path] {
        write(path, *job);
        engine::onMain(self, [job](PreferenceFile *file) {
            if (job != file->inFlight_) return;  // flush() took care of it
            file->finishSave(job);
            if (file->changes_ > job->generation) file->scheduleSave();
        });
    });
}

std::shared_ptr<PreferenceFile::Job> PreferenceFile::makeJob() {
    auto job = std::make_shared<Job>();
    job->generation = changes_;
    job->values = values_;  // shared until the next change detaches it; large texts stay shared
    job->onDisk = onDisk_;
    job->filesBefore = valueFiles_;
    job->changed = std::exchange(changedKeys_, {});
    return job;
}

void PreferenceFile::finishSave(std::shared_ptr<Job> job) {
    inFlight_.reset();
    if (job->ok) {
        saved_ = std::max(saved_, job->generation);
        valueFiles_ = job->filesAfter;
        if (saved_ >= changes_) {
            retry_.stop();
            nextRetry_ = firstRetry_;
        }
    } else {
        failed_ = std::max(failed_, job->generation);
        changedKeys_.unite(job->changed);
        retryLater();
    }
    answerWaiters();
    emit saveFinished(job->ok);
}

// A full or failing disk may take its writes again later: nothing the user changed waits for
// another change to reach the file.
void PreferenceFile::retryLater() {
    if (retry_.isActive()) return;
    retry_.start(nextRetry_, [this] { startSave(); });
    nextRetry_ = std::min(nextRetry_ * 2, longestRetry_);
}

void PreferenceFile::answerWaiters() {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (saved_ < it->generation && failed_ < it->generation) {
            ++it;
            continue;
        }
        it->outcome.addResult(saved_ >= it->generation);
        it->outcome.finish();
        it = waiters_.erase(it);
    }
}

QCoro::Task<bool> PreferenceFile::waitSaved() {
    const quint64 target = changes_;
    if (saved_ >= target) co_return true;
    if (failed_ >= target) co_return false;
    waiters_.push_back({target, QPromise<bool>()});
    waiters_.back().outcome.start();
    // Read after the wait without touching this file: it may be gone (the promise then ends
    // cancelled, with no result).
    const QFuture<bool> outcome = waiters_.back().outcome.future();
    co_await QFuture<void>(outcome);
    co_return outcome.resultCount() > 0 && outcome.result();
}

bool PreferenceFile::flush() {
    if (inFlight_) {
        writing_.waitForFinished();
        finishSave(inFlight_);
    }
    if (saved_ < changes_) {
        auto job = makeJob();
        write(path_, *job);
        finishSave(job);
    }
    return saved_ >= changes_;
}

void PreferenceFile::write(const QString &path, Job &job) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath(), storeName = info.fileName();
    job.ok = false;
    if (!makePrivateFolders(folder)) return;
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0) return;

    QJsonObject entries;
    QStringList written;  // value files new in this save
    const auto undo = [&] {
        for (const QString &name : std::as_const(written)) QFile::remove(folder + QLatin1Char('/') + name);
    };
    for (auto it = job.values.begin(); it != job.values.end(); ++it) {
        const Kind kind = isUtf8Text(it.value()) ? Kind::Text : *kindOf(it.value());
        if (!isLargeText(it.value())) {
            entries.insert(it.key(), QJsonObject{{kKindField, kindName(kind)}, {kValueField, toJson(kind, it.value())}});
            continue;
        }
        // A large text is written only when it changed; otherwise its file is named again.
        QString name = job.filesBefore.value(it.key());
        if (name.isEmpty() || job.changed.contains(it.key())) {
            name = newValueFileName(storeName);
            const QByteArray utf8 = isUtf8Text(it.value()) ? it.value().toByteArray() : it.value().toString().toUtf8();
            if (!saveAtomically(folder + QLatin1Char('/') + name, utf8)) {
                undo();
                return;
            }
            written << name;
        }
        entries.insert(it.key(), QJsonObject{{kKindField, kindName(kind)}, {kFileField, name}});
        job.filesAfter.insert(it.key(), name);
    }
    for (const QString &key : std::as_const(job.onDisk)) {
        const QString name = job.filesBefore.value(key);
        entries.insert(key, QJsonObject{{kKindField, kindName(Kind::Text)}, {kFileField, name}});
        job.filesAfter.insert(key, name);
    }
    const QJsonObject root{{kVersionField, kFormatVersion}, {kValuesField, entries}};
    if (!saveAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Compact))) {
        undo();
        return;
    }
    job.ok = true;
    // The store on disk no longer names these.
    for (auto it = job.filesBefore.begin(); it != job.filesBefore.end(); ++it) {
        if (job.filesAfter.value(it.key()) != it.value()) QFile::remove(folder + QLatin1Char('/') + it.value());
    }
}

}  // namespace ov::engine

#include "moc_preference_file.cpp"
