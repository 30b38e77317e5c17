#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace ov::host {

// The host's own user defaults: a small typed key/value file (texts, flags, whole numbers, reals,
// lists of texts, maps). Each entry records its kind; reading a key as another kind gives the fallback.
// A change is read back at once; the file follows on a writer thread of its own, atomically, as a
// 0600 file in a 0700 folder: a disk sync (tens of milliseconds on a busy disk) never holds up the
// caller, often the UI thread. A burst of changes is one write. flush() waits for the file; the
// destructor and, for the process-wide file, the process's exit flush. Safe to use from any thread.
class HostDefaults {
public:
    explicit HostDefaults(QString filePath);
    ~HostDefaults();

    // Returns once every change made before it is in the file (or its write has failed).
    void flush();

    // The process-wide file: $XDG_CONFIG_HOME/corvantis-vpn/host_defaults.json.
    static HostDefaults &standard();
    static QString standardPath();

    QString filePath() const { return path_; }

    bool contains(const QString &key) const;
    void remove(const QString &key);

    bool flag(const QString &key, bool fallback = false) const;
    void setFlag(const QString &key, bool value);

    QString text(const QString &key, const QString &fallback = {}) const;
    void setText(const QString &key, const QString &value);

    qint64 whole(const QString &key, qint64 fallback = 0) const;
    void setWhole(const QString &key, qint64 value);

    double real(const QString &key, double fallback = 0) const;
    void setReal(const QString &key, double value);

    QStringList texts(const QString &key, const QStringList &fallback = {}) const;
    void setTexts(const QString &key, const QStringList &value);

    // A map of text keys whose values are texts, flags, numbers, lists or maps, kept as JSON;
    // a reader checks each member's kind itself. Absent or of another kind: nothing.
    std::optional<QVariantMap> map(const QString &key) const;
    void setMap(const QString &key, const QVariantMap &value);

private:
    QJsonValue valueOfKind(const QString &key, const QString &kind) const;
    void put(const QString &key, const QString &kind, const QJsonValue &value);
    void load();
    void scheduleWrite();  // with mutex_ held
    void writeLatest();    // on the writer
    void save(const QJsonObject &entries) const;  // failures are logged

    QString path_;
    mutable QMutex mutex_;
    QJsonObject entries_;  // key -> {"kind": ..., "value": ...}
    bool writeQueued_ = false;
    QThreadPool writer_;  // one thread: writes land in the order of their changes
};

}  // namespace ov::host
