#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orvane/net_req/ov_version_info.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

// What the update dialog shows and what its buttons do.
struct UpdateDialogModel {
    QString version;
    QString details;  // release notes, HTML
    bool force = false;
    // Opens a link of the release notes or the download link; true when it was opened.
    std::function<bool(const QString &link)> onLink;
    // "Update Now"; absent when the reply named no link.
    std::function<void()> onUpdate;
    // "Later"; absent when the update is forced.
    std::function<void()> onLater;
};

// How the update check shows itself: the loading box of a manual check and the update dialog.
// The application shows real widgets; tests record.
class UpgradePresenter {
public:
    virtual ~UpgradePresenter() = default;
    virtual void showLoading() = 0;
    virtual void dismissLoading() = 0;
    // Shows the update dialog (not closable from outside); the returned function closes it.
    virtual std::function<void()> showUpdateDialog(UpdateDialogModel model) = 0;
};

// The update check: asks the service for the newest version, keeps the update-available flag
// that several screens show as a red dot, and offers the update in a dialog unless the user put
// this version off with "Later" less than its reminder interval ago. One for the process; UI
// thread only.
class UpgradeService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{5000};

    static UpgradeService &shared();
    explicit UpgradeService(QObject *parent = nullptr);
    ~UpgradeService() override;

    // Runs one check. Completes with null at once while an update dialog is showing; with the
    // record when no dialog is shown or once "Later" closes it; never while the dialog stays.
    // Throws the request's error (RequestError, ReplyTypeError) on failure or after kTimeout;
    // the flag, the listeners and the "Later" mark are then left as they were.
    QCoro::Task<std::optional<OVVersionInfo>> checkUpgrade(bool showLoading, bool manual = false);

    // "update" of the last successful reply.
    bool needUpgrade() const { return needUpgrade_; }
    // An update dialog is on screen and its check still open.
    bool isShowing() const { return showing_; }

    // `listener` hears needUpgrade() after each successful check, in registration order, while
    // `owner` lives. A second registration of the same owner replaces its listener in place.
    void addChangedListener(QObject *owner, std::function<void(bool)> listener);
    int listenerCount() const { return int(listeners_.size()); }

    // Checks silently whenever the application comes back to the foreground; once per run.
    void initial();

    // Whether a successful reply shows the dialog, given the stored "Later" mark.
    static bool shouldShowDialog(const OVVersionInfo &info, const QString &storedMark, qint64 nowUs, bool manual);
    // The time in microseconds of the stored "Later" mark when it names `version`; none otherwise.
    static std::optional<qint64> laterMarkTime(const QString &storedMark, const QString &version);
    // Opens `link` in the browser when it is an https link; false otherwise or when the desktop
    // cannot open it. The download link and links in release notes both come here: the user
    // runs what they lead to.
    static bool openLink(const QString &link);

    // Seams for tests: where the record comes from, how the check shows itself and the time
    // limit (also given to the default request). The time is Clock::shared()'s.
    using Fetch = std::function<QCoro::Task<OVVersionInfo>()>;
    void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }
    void setPresenter(std::shared_ptr<UpgradePresenter> presenter) { presenter_ = std::move(presenter); }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    struct Listener {
        QPointer<QObject> owner;
        std::function<void(bool)> callback;
    };

    QCoro::Task<OVVersionInfo> fetchWithTimeout();
    void notifyListeners();
    void showDialog(const OVVersionInfo &info);
    void finishDialog(bool storeLater);
    qint64 nowUs() const;
    UpgradePresenter &presenter();

    bool showing_ = false;
    // Fired when the open check's dialog finishes, or when the service goes first.
    std::shared_ptr<WakeSignal> dialogClosed_;
    bool observing_ = false;
    bool needUpgrade_ = false;
    std::vector<Listener> listeners_;
    std::optional<OVVersionInfo> shown_;
    std::function<void()> closeDialog_;
    Fetch fetch_;
    std::shared_ptr<UpgradePresenter> presenter_;
    std::chrono::milliseconds timeout_ = kTimeout;
};

}  // namespace ov
