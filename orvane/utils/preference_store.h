#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "engine/preference_file.h"
#include "orvane/utils/feedback.h"

namespace ov {

// The App's one preference store. SpUtil, its typed accessors, the theme and the language all
// reach the same instance, so a value written through one is read through the others.
class PreferenceStore : public QObject {
    Q_OBJECT
public:
    explicit PreferenceStore(QString path, QObject *parent = nullptr);

    // The process-wide store at defaultPath(); its pending writes are flushed when the
    // application quits.
    static PreferenceStore &shared();
    // $XDG_CONFIG_HOME/corvantis/app-preferences.json
    static QString defaultPath();

    // Reads the file off the UI thread. Concurrent callers share one read; after a failure
    // (unreadable file) the next call tries again. True when the store is open.
    QCoro::Task<bool> open();
    bool isOpen() const { return file_.isOpen(); }
    QString lastError() const { return lastError_; }

    ov::engine::PreferenceFile &file() { return file_; }

    // Writes pending changes now; for the exit path.
    bool flush() { return file_.flush(); }

    // Where the user is told that a save failed: once, and again only after a later save
    // succeeded and another one failed. The file keeps trying on its own.
    void setFeedback(std::shared_ptr<Feedback> feedback) { feedback_ = std::move(feedback); }

signals:
    // After every read of the file, with its outcome.
    void openFinished(bool ok);

private:
    void onSaveFinished(bool ok);

    ov::engine::PreferenceFile file_;
    bool opening_ = false;
    QString lastError_;
    std::shared_ptr<Feedback> feedback_;
    bool failureTold_ = false;
};

}  // namespace ov
