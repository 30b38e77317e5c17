/*
 * Runs the update check from request to closed dialog. checkUpgrade() fetches the record under a
 * time limit, stores the flag, tells the listeners and, if shouldShowDialog() agrees, shows the
 * dialog and suspends until finishDialog() fires dialogClosed_. showing_ keeps a second dialog
 * from opening meanwhile. Choosing "Later" stores a mark of time and version, which later
 * automatic checks compare with the record's reminder interval.
 */
#include "orvane/pages/upgrade/upgrade_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <chrono>
#include <exception>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/net_req/request_error.h"
#include "orvane/pages/upgrade/update_dialog.h"
#include "engine/clock.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/url_opener.h"

namespace ov {

namespace {

// The outcome of a request that the check stops waiting for after its time limit. The request
// is given the same limit, so the host ends it then too; its late end settles here.
class FetchBox : public QObject {
    Q_OBJECT
public:
    // Once settled is true, exactly one of info and error is set.
    std::optional<OVVersionInfo> info;
    std::exception_ptr error;
    bool settled = false;
signals:
    void done();
};

// The coroutine holds its own reference to the box, so a request that ends after the waiter has
// given up still has somewhere to write.
QCoro::Task<void> runFetch(UpgradeService::Fetch fetch, std::shared_ptr<FetchBox> box) {
    try {
        box->info = co_await fetch();
    } catch (...) {
        box->error = std::current_exception();
    }
    // Set before the signal, because the waiter woken by done() reads it to tell a reply from a
    // timeout.
    box->settled = true;
    emit box->done();
}

}  // namespace

UpgradeService &UpgradeService::shared() {
    static UpgradeService *instance = new UpgradeService(QCoreApplication::instance());
    return *instance;
}

UpgradeService::UpgradeService(QObject *parent) : QObject(parent) {}

UpgradeService::~UpgradeService() {
    // Wakes a check that is still waiting on its dialog; it then finds its guarded pointer null
    // and completes with no record.
    if (dialogClosed_) dialogClosed_->fire();
}

void UpgradeService::initial() {
    // checkUpgrade() calls this each time, so the guard prevents a second connection, which would
    // double the checks on resume.
    if (observing_) return;
    observing_ = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) startDetached(checkUpgrade(false), "update check on resume");
        });
    }
}

void UpgradeService::addChangedListener(QObject *owner, std::function<void(bool)> listener) {
    if (!owner || !listener) return;
    for (Listener &entry : listeners_) {
        if (entry.owner == owner) {
            entry.callback = std::move(listener);
            return;
        }
    }
    listeners_.push_back({owner, std::move(listener)});
    connect(owner, &QObject::destroyed, this, [this, owner] {
        // QPointers to the owner are already cleared when destroyed() is emitted, so the null test
        // is what finds its entry.
        std::erase_if(listeners_, [owner](const Listener &entry) { return entry.owner.isNull() || entry.owner == owner; });
    });
}

void UpgradeService::notifyListeners() {
    // A listener may register another one: call a copy.
    const std::vector<Listener> listeners = listeners_;
    for (const Listener &entry : listeners) {
        // An earlier listener in this loop may have destroyed a later one's owner; the copied
        // QPointer shows that.
        if (entry.owner) entry.callback(needUpgrade_);
    }
}

std::optional<qint64> UpgradeService::laterMarkTime(const QString &storedMark, const QString &version) {
    // The mark reads "time,version": "1700000000000000,1.4.2" gives 1700000000000000 for version
    // 1.4.2 and none for 1.4.3. An empty mark, or a version that itself contains a comma, does not
    // split into two parts and also gives none.
    const QStringList parts = storedMark.split(u',');
    if (parts.size() != 2 || parts.at(1) != version) return std::nullopt;
    bool ok = false;
    const qint64 at = parts.at(0).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return at;
}

bool UpgradeService::shouldShowDialog(const OVVersionInfo &info, const QString &storedMark, qint64 nowUs, bool manual) {
    if (info.update != true) return false;
    // Tested before the manual and forced cases, so a rate of -1 suppresses the dialog for those
    // too.
    if (info.popRate == -1) return false;
    if (manual || info.force == true) return true;
    const std::optional<qint64> mark = laterMarkTime(storedMark, info.versionText().value_or(QString()));
    if (!mark) return true;
    // Whole hours, truncated toward zero: negative when the clock was set back past the mark.
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(std::chrono::microseconds(nowUs - *mark));
    // With a rate of 24, a mark 23 hours 59 minutes old counts as 23 and keeps the dialog away; at
    // 24 hours it shows again. A missing rate counts as 0.
    return hours.count() >= info.popRate.value_or(0);
}

bool UpgradeService::openLink(const QString &link) {
    if (link.isEmpty()) return false;
    const QUrl url(link, QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so a link written with "HTTPS" matches as well.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    return UrlOpener::openOrCopy(url);
}

qint64 UpgradeService::nowUs() const { return std::chrono::microseconds(Clock::shared().sinceEpoch()).count(); }

UpgradePresenter &UpgradeService::presenter() {
    // Created on first use, so a presenter set beforehand is kept and the real widgets are not
    // involved.
    if (!presenter_) presenter_ = std::make_shared<DialogUpgradePresenter>();
    return *presenter_;
}

QCoro::Task<OVVersionInfo> UpgradeService::fetchWithTimeout() {
    auto box = std::make_shared<FetchBox>();
    Fetch fetch = fetch_;
    if (!fetch) fetch = [limit = timeout_] { return OVAllReq::ovGetVersionInfo(limit); };
    startDetached(runFetch(std::move(fetch), box), "update request");
    // A fetch that finishes without suspending has already emitted done(); waiting for it now
    // would miss the signal.
    if (!box->settled) {
        ClockTimer limit;
        // The timer emits the same signal as the request, so a single wait covers both, and
        // settled tells afterwards which came first. The raw pointer is valid because this
        // coroutine holds the box.
        limit.start(timeout_, [unsettled = box.get()] { emit unsettled->done(); });
        auto arriving = qCoro(box.get(), &FetchBox::done);
        co_await arriving;
        if (!box->settled) throw RequestError::connection(OVAllReq::kVersionInfoPath);
    }
    if (box->error) std::rethrow_exception(box->error);
    // Settled without an error means that the record is present.
    co_return std::move(*box->info);
}

QCoro::Task<std::optional<OVVersionInfo>> UpgradeService::checkUpgrade(bool showLoading, bool manual) {
    initial();
    if (showing_) co_return std::nullopt;
    QPointer<UpgradeService> self(this);
    if (showLoading) presenter().showLoading();
    OVVersionInfo info;
    try {
        info = co_await fetchWithTimeout();
        // A reply without a version counts as a failure. It is rejected before the flag and the
        // listeners are touched.
        if (!info.versionText()) throw ReplyTypeError(OVAllReq::kVersionInfoPath, QStringLiteral("data.version: expected a text"));
    } catch (...) {
        if (self && showLoading) presenter().dismissLoading();
        throw;
    }
    // The service may have been destroyed during the request; no member may be used before this
    // test.
    if (!self) co_return std::nullopt;
    if (showLoading) presenter().dismissLoading();

    needUpgrade_ = info.update == true;
    notifyListeners();

    // A check that started while another was waiting for its reply may find a dialog up.
    if (showing_ || !shouldShowDialog(info, prefs::upgradeLaterMark.value(), nowUs(), manual)) co_return info;
    // showDialog() creates the signal that the next line waits on, so the order matters.
    showDialog(info);
    co_await WakeSignal::wait(dialogClosed_);
    if (!self) co_return std::nullopt;
    co_return info;
}

void UpgradeService::showDialog(const OVVersionInfo &info) {
    showing_ = true;
    dialogClosed_ = std::make_shared<WakeSignal>();
    // Kept so that finishDialog() can name the offered version in the "Later" mark.
    shown_ = info;
    UpdateDialogModel model;
    model.version = info.versionText().value_or(QString());
    model.details = info.details.value_or(QString());
    model.force = info.force == true;
    model.onLink = &UpgradeService::openLink;
    QPointer<UpgradeService> self(this);
    if (info.url) {
        const QString link = *info.url;
        // The dialog stays: a forced update keeps the application behind it.
        model.onUpdate = [link] { openLink(link); };
    } else {
        model.onUpdate = [self] {
            // Without a download link the button just closes the dialog; no "Later" mark is
            // stored.
            if (self) self->finishDialog(false);
        };
    }
    if (!model.force) {
        model.onLater = [self] {
            if (self) self->finishDialog(true);
        };
    }
    closeDialog_ = presenter().showUpdateDialog(std::move(model));
}

void UpgradeService::finishDialog(bool storeLater) {
    // A second tap after the dialog has finished ends here, so no second mark is written and no
    // empty signal is fired.
    if (!showing_) return;
    if (storeLater && shown_) {
        const QString mark = QString::number(nowUs()) + u',' + shown_->versionText().value_or(QString());
        startDetached(prefs::upgradeLaterMark.set(mark), "later mark");
    }
    // The member is emptied before the call, so the closing function is used only once.
    if (closeDialog_) std::exchange(closeDialog_, {})();
    showing_ = false;
    shown_.reset();
    // Fired last: the woken check or its caller may start another check, which must find showing_
    // false and the old record gone.
    std::exchange(dialogClosed_, {})->fire();
}

}  // namespace ov

#include "upgrade_service.moc"

#include "moc_upgrade_service.cpp"
