#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "clock.h"
#include "engine_export.h"

namespace ov::engine {

// A key/value file in which every value keeps its kind across restarts: text (QString), flag
// (bool), whole number (qlonglong), real number (double) or list of texts (QStringList).
// Reads and writes work on memory, on the owner's thread; after a change the file is rewritten
// atomically on a worker, in a folder of mode 0700 with mode 0600. A large text
// (over kLargeTextChars) lives in a file of its own beside the store, named in the store and
// written only when that value changes, so that a small change writes a small file; one that is
// read rarely can be left on disk at the start, or let go of in memory, and read from its file
// when asked for.
// The App keeps its preferences in one, the host its own defaults in another (HostDefaults).
class OV_ENGINE_EXPORT PreferenceFile : public QObject {
    Q_OBJECT
public:
    enum class Kind { Text, Flag, Whole, Real, TextList };

    // What reading the file found. Made by load() on any thread, taken over by adopt().
    struct Loaded {
        bool ok = false;  // false: the file exists but could not be read or moved aside
        QHash<QString, QVariant> values;
        QHash<QString, QString> valueFiles;  // key -> file of its own, for large texts
        QSet<QString> onDisk;  // large texts left in their files, not read
        QString setAsidePath;  // where an unreadable file was moved, empty when none was
        QString error;
    };

    static constexpr int kFormatVersion = 1;
    // Texts longer than this are kept in files of their own.
    static constexpr qsizetype kLargeTextChars = 64 * 1024;

    explicit PreferenceFile(QString path, QObject *parent = nullptr);
    ~PreferenceFile() override;  // writes what is still pending

    // Reads `path`. A missing file gives an empty store. A file that is not a store of this
    // version is renamed with a timestamp and an empty store starts, so a later write never
    // replaces data it could not read. Temporary files that a killed writer left behind, and
    // value files that no store names, are removed. The large texts under `readOnDemand` stay in
    // their files until asked for (value(), readValue()). Safe to call from any thread.
    static Loaded load(const QString &path, const QSet<QString> &readOnDemand = {});

    // Takes over what load() found; answers loaded.ok. Only an open file accepts writes.
    bool adopt(Loaded loaded);
    bool open() { return adopt(load(path_)); }
    bool isOpen() const { return open_; }
    QString path() const { return path_; }

    // The kind `value` would be stored as; none for values the file cannot keep (other types,
    // numbers that are not finite, lists with non-text elements).
    static std::optional<Kind> kindOf(const QVariant &value);

    bool contains(const QString &key) const { return values_.contains(key) || onDisk_.contains(key); }
    // Every key the file holds, those let go of included.
    QStringList keys() const { return values_.keys() + QStringList(onDisk_.cbegin(), onDisk_.cend()); }
    // The stored value with the type of its kind; invalid when the key is absent. A text let go
    // of by letGo() is read from its file, on the calling thread (invalid when that fails).
    QVariant value(const QString &key) const;
    // value(), with a text that is on disk only read from its file on a worker: for texts of
    // megabytes read from the UI thread. Answers the value as it is when the read completes.
    QCoro::Task<QVariant> readValue(QString key);
    // readValue() of a text as its UTF-8: its file's bytes when it is on disk only. None when the
    // key is absent, holds no text or its file cannot be read. Files are read, never mapped:
    // another process may rewrite one in place.
    QCoro::Task<std::optional<QByteArray>> readUtf8(QString key);

    // Lets go of the copy in memory of the large text under `key` when its file holds it (it was
    // read from there or saved there, and no change of it is pending), so that a value of tens of
    // megabytes read once at the start does not stay resident; value() reads it back. True when
    // the value is on disk only now.
    bool letGo(const QString &key);
    // The type value() answers for `key` (QMetaType::UnknownType when absent), without reading a
    // value let go of.
    int typeIdOf(const QString &key) const {
        if (onDisk_.contains(key)) return QMetaType::QString;
        const int type = values_.value(key).typeId();
        return type == QMetaType::QByteArray ? QMetaType::QString : type;
    }
    // Counts the changes of `key` made through this object; another count means another value.
    quint64 revision(const QString &key) const { return revisions_.value(key); }

    // Changes memory at once and schedules a save. False, with nothing changed, when the file
    // is not open or the value is of no storable kind.
    bool setValue(const QString &key, const QVariant &value);
    // setValue() of a text given as its UTF-8. A large one is kept as those bytes and written as
    // they are: no text of tens of megabytes is made for it unless it is read as one.
    bool setUtf8(const QString &key, QByteArray utf8);
    bool remove(const QString &key);

    // Completes when every change made before the call is on disk (true), or when the save that
    // carried it failed (false). A failed save is tried again with the next change, with flush(),
    // and on a timer: after the first retry delay, each later pause twice the last up to the
    // longest, until a save succeeds.
    QCoro::Task<bool> waitSaved();

    static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{60000};
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // Writes pending changes now, on the calling thread; true when the file holds every change.
    // For the exit path.
    bool flush();

signals:
    // After every save attempt.
    void saveFinished(bool ok);

private:
    struct Job;
    struct Waiter {
        quint64 generation;
        QPromise<bool> outcome;
    };
    void scheduleSave();
    void retryLater();
    void answerWaiters();
    void startSave();
    std::shared_ptr<Job> makeJob();
    void finishSave(std::shared_ptr<Job> job);
    // Puts a value of a storable kind in place of the key's and schedules its save.
    void store(const QString &key, QVariant value);
    void markChanged(const QString &key);
    static void write(const QString &path, Job &job);
    QString valueFilePath(const QString &key) const;
    // The value of `key` made by `fromFile` (a value file's path, its key) when it is on disk only,
    // else by `fromMemory` (its value): each on a worker. Another change of it meanwhile reads again.
    template <typename Result, typename FromFile, typename FromMemory>
    QCoro::Task<Result> readOffThread(QString key, FromFile fromFile, FromMemory fromMemory);

    QString path_;
    bool open_ = false;
    QHash<QString, QVariant> values_;
    QHash<QString, QString> valueFiles_;  // what the file on disk names, key -> value file
    QSet<QString> onDisk_;                // large texts let go of: only their value files hold them
    QHash<QString, quint64> revisions_;
    QSet<QString> changedKeys_;           // changed since the save that will carry them started
    quint64 changes_ = 0;      // generation of the content in memory
    quint64 saved_ = 0;        // newest generation known to be on disk
    quint64 failed_ = 0;       // newest generation whose save failed
    bool saveScheduled_ = false;
    std::shared_ptr<Job> inFlight_;
    // Answered by outcome, never by signal: two saves can end in one turn (flush), and a waiter
    // woken by the first must not be reached again by the second.
    std::vector<Waiter> waiters_;
    ClockTimer retry_;
    std::chrono::milliseconds firstRetry_ = kFirstRetryDelay;
    std::chrono::milliseconds longestRetry_ = kLongestRetryDelay;
    std::chrono::milliseconds nextRetry_ = kFirstRetryDelay;
    QFuture<void> writing_;  // the save inFlight_ names
};

}  // namespace ov::engine
