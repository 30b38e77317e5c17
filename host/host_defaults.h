#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#include "engine/preference_file.h"

namespace ov::host {

// The host's own user defaults: texts, flags, whole numbers, reals, lists of texts and maps, kept
// in a preference file of their own (engine::PreferenceFile: written behind, atomically, 0600 in
// a 0700 folder; a burst of changes is one write). Reading a key as another kind gives the
// fallback. A change is read back at once, from any thread; the file takes it on the UI thread.
// flush() (UI thread) waits for the file; the destructor and, for the process-wide defaults, the
// process's exit flush.
class HostDefaults {
public:
    explicit HostDefaults(QString filePath);
    ~HostDefaults();

    // Returns once every change made before it is in the file (or its write has failed). On the
    // UI thread.
    void flush();

    // The process-wide file: $XDG_CONFIG_HOME/corvantis-vpn/host_defaults.json.
    static HostDefaults &standard();
    static QString standardPath();

    QString filePath() const { return file_.path(); }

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

    // A map of text keys whose values are texts, flags, numbers, lists or maps, kept as its JSON
    // text; a reader checks each member's kind itself. Absent or of another kind: nothing.
    std::optional<QVariantMap> map(const QString &key) const;
    void setMap(const QString &key, const QVariantMap &value);

private:
    QVariant value(const QString &key) const;
    void put(const QString &key, QVariant value);  // an invalid value removes the key
    void handOver();  // on the UI thread: the changes to the file
    void importEarlierFormat(const QString &path);

    mutable QMutex mutex_;
    QHash<QString, QVariant> values_;  // what the file holds, with the changes it has yet to take
    QSet<QString> changed_;            // not yet handed to the file
    bool handOverQueued_ = false;
    engine::PreferenceFile file_;      // on the UI thread
};

}  // namespace ov::host
