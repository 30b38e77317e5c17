/*
 * Holds the preference file behind one process-wide instance, opens it with a background read and
 * tells the user about failed saves. The first open() reads on a worker and adopts the result;
 * callers arriving meanwhile wait for openFinished. The file's saveFinished signal drives the
 * toast.
 */
#include "preference_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QStandardPaths>

#include "engine/threads.h"
#include "orvane/generated/s.h"
#include "orvane/utils/log.h"
#include "orvane/utils/prefs.h"

namespace ov {

PreferenceStore::PreferenceStore(QString path, QObject *parent) : QObject(parent), file_(std::move(path)) {
    connect(&file_, &ov::engine::PreferenceFile::saveFinished, this, &PreferenceStore::onSaveFinished);
}

void PreferenceStore::onSaveFinished(bool ok) {
    if (ok) {
        failureTold_ = false;
        return;
    }
    // Without feedback the flag stays false, so a failure after setFeedback is still told. Failed,
    // failed, saved, failed gives two toasts.
    if (failureTold_ || !feedback_) return;
    failureTold_ = true;
    feedback_->showToast(S::current().preferences_save_failed());
}

PreferenceStore &PreferenceStore::shared() {
    // Never destroyed: it may be used until the very end of the process.
    static PreferenceStore *store = [] {
        auto *created = new PreferenceStore(defaultPath());
        // The flush at quit is connected only if the application object exists at the first call
        // of shared().
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, created, [created] { created->flush(); });
        return created;
    }();
    return *store;
}

QString PreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/corvantis/app-preferences.json");
}

namespace {
QFuture<ov::engine::PreferenceFile::Loaded> loadInBackground(const QString &path) {
    // `path` is captured by value because the worker may run after the caller's reference has
    // ended.
    return engine::async([path] { return ov::engine::PreferenceFile::load(path, prefs::readOnDemandKeys()); });
}
}  // namespace

QCoro::Task<bool> PreferenceStore::open() {
    if (file_.isOpen()) co_return true;
    if (opening_) {
        const bool ok = co_await qCoro(this, &PreferenceStore::openFinished);
        co_return ok;
    }
    opening_ = true;
    // g++ 12 mishandles a capturing lambda inside a co_await expression: start the read first.
    QFuture<ov::engine::PreferenceFile::Loaded> reading = loadInBackground(file_.path());
    ov::engine::PreferenceFile::Loaded loaded = co_await reading;
    if (!loaded.setAsidePath.isEmpty())
        qCWarning(lcPrefs, "preferences: unreadable store moved to %s, starting afresh",
                  qPrintable(loaded.setAsidePath));
    lastError_ = loaded.error;
    const bool ok = file_.adopt(std::move(loaded));
    // Cleared before the signal, so a listener that calls open() again after a failure starts a
    // new read instead of waiting for a signal already sent.
    opening_ = false;
    emit openFinished(ok);
    co_return ok;
}

}  // namespace ov

#include "moc_preference_store.cpp"
