/*
 * Loads the package list in two passes, first from the JSON kept in the preferences and then from
 * the installed-package source, whose answer is written back for the next opening. Ticks and the
 * search query are kept beside the list, and changes are announced with update() on one id, after
 * which views read the getters again. A coroutine here can resume when its object is gone or a
 * newer opening has begun, so it checks before touching members again. onInit() has to run before
 * a search field is built, because it creates the text controller the field binds to.
 */
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_logic.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include <QCoro/QCoroFuture>

#include "engine/threads.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/installed_package_source.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

namespace {

InstalledAppRecord defaultApp(const QString &name, const QString &packageName, const QString &iconAsset) {
    InstalledAppRecord record;
    record.name = name;
    record.packageName = packageName;
    QFile icon(QStringLiteral(":/assets/imgs/android_installed_package/") + iconAsset);
    // An icon that does not open leaves the field unset, and the row then shows a blank square.
    if (icon.open(QIODevice::ReadOnly)) record.icon = icon.readAll();
    record.versionName = QString();
    return record;
}

// The cache's text; megabytes of base64 icons, so made on a worker.
QString encodedList(const QList<InstalledAppRecord> &records) {
    return QString::fromUtf8(InstalledAppRecord::toJsonList(records).toJson());
}

// Reading the cache back: megabytes of JSON and base64, so also on a worker.
std::optional<QList<InstalledAppRecord>> decodedList(const QString &text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that fails to parse gives a null document, which is no array either, so broken text and
    // a JSON object both end here, while "[]" passes as a readable empty list.
    if (!document.isArray()) return std::nullopt;
    return InstalledAppRecord::fromJsonList(document.array());
}

// Counts the stores started, so that one whose encoding ends after a later one's stores nothing.
quint64 storesStarted = 0;

}  // namespace

AndroidInstalledPackageLogic::AndroidInstalledPackageLogic(QObject *parent) : OVLogic(parent) {}

AndroidInstalledPackageLogic::~AndroidInstalledPackageLogic() = default;

const QStringList &AndroidInstalledPackageLogic::defaultDisabledPackages() {
    return prefs::disabledAndroidPackages.defaultValue();
}

// Built on the first call and kept, so the icons are read once. The ids are taken by position, so
// the preference's default needs at least two entries in the same order as the names here.
const QList<InstalledAppRecord> &AndroidInstalledPackageLogic::defaultApps() {
    static const QList<InstalledAppRecord> apps{
        defaultApp(QStringLiteral("微信"), defaultDisabledPackages().at(0), QStringLiteral("default_chat.png")),
        defaultApp(QStringLiteral("支付宝"), defaultDisabledPackages().at(1), QStringLiteral("default_pay.png"))};
    return apps;
}

void AndroidInstalledPackageLogic::onInit() {
    // A repeated call keeps the existing controller and the text in it.
    if (!searchController_) searchController_ = new TextEditingController(this);
}

void AndroidInstalledPackageLogic::onClose() {
    delete searchController_;
    // Cleared so that clearSearch() skips the deleted controller and a later onInit() makes a new
    // one.
    searchController_ = nullptr;
}

QCoro::Task<void> AndroidInstalledPackageLogic::onReady() {
    QPointer<AndroidInstalledPackageLogic> self(this);
    // A later opening owns the list and the loading box: an earlier one still running stops.
    const quint64 opening = ++openingsStarted_;
    // The pointer is tested before the counter, which cannot be read from a destroyed object. If
    // opening 2 starts while opening 1 waits, the counter is 2, so opening 1 stops and leaves
    // loading_ to its new owner.
    const auto current = [&self, opening] { return self && self->openingsStarted_ == opening; };
    loading_ = std::make_unique<OVLoadingTicket>();
    const std::optional<QList<InstalledAppRecord>> cached = co_await getAppInfoList();
    if (!current()) co_return;
    if (!cached) {
        // Nothing reads: nothing is listed or ticked until the next opening.
        loading_.reset();
        co_return;
    }
    installedApps_ = *cached;
    update({kListUpdate});
    // A cache with entries is enough to show, so the box goes while the refresh runs on. With an
    // empty one it stays until the reported list is stored.
    if (!installedApps_.isEmpty()) loading_.reset();
    // Anything stored, even of another kind, replaces the default list.
    disabledPackages_ = SpUtil::getDynamic(prefs::disabledAndroidPackages.key()).isValid() ? SpUtil::getStringList(prefs::disabledAndroidPackages.key())
                                                                                       : defaultDisabledPackages();
    const QList<InstalledAppRecord> reported = co_await InstalledPackageSource::shared().getInstalledApps();
    if (!current()) co_return;
    installedApps_ = reported;
    update({kListUpdate});
    co_await saveAppInfoList(reported);
    if (!current()) co_return;
    loading_.reset();
}

QCoro::Task<std::optional<QList<InstalledAppRecord>>> AndroidInstalledPackageLogic::getAppInfoList() {
    const QVariant stored = SpUtil::getDynamic(prefs::installedAppsCache.key());
    // Nothing stored counts as an empty list, so a first run goes on to ask the source. A value of
    // another type gives nullopt, which makes onReady() stop before that.
    if (!stored.isValid()) co_return QList<InstalledAppRecord>();
    if (stored.typeId() != QMetaType::QString) co_return std::nullopt;
    QFuture<std::optional<QList<InstalledAppRecord>>> decoding = engine::async(&decodedList, stored.toString());
    co_return co_await decoding;
}

QCoro::Task<void> AndroidInstalledPackageLogic::saveAppInfoList(QList<InstalledAppRecord> records) {
    // The counter is shared by all instances and is a plain integer, so calls have to stay on one
    // thread.
    const quint64 store = ++storesStarted;
    QFuture<QString> encoding = engine::async(&encodedList, std::move(records));
    const QString text = co_await encoding;
    // A later list is stored, or will be: this older one must not replace it.
    if (store != storesStarted) co_return;
    co_await prefs::installedAppsCache.set(text);
}

QCoro::Task<void> AndroidInstalledPackageLogic::onChanged(QString packageId, std::optional<bool> value) {
    if (!value) co_return;
    QPointer<AndroidInstalledPackageLogic> self(this);
    if (*value) {
        if (!disabledPackages_.contains(packageId)) disabledPackages_.append(packageId);
    } else {
        disabledPackages_.removeOne(packageId);
    }
    disabledPackages_.removeDuplicates();
    // The store is awaited before the build starts, so the build begins with the new ids already
    // saved. It is started before the check on self, so closing the page in between does not
    // cancel it.
    co_await prefs::disabledAndroidPackages.set(disabledPackages_);
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
    if (!self) co_return;
    update({kListUpdate});
}

QList<InstalledAppRecord> AndroidInstalledPackageLogic::filteredApps() const {
    // Every string contains the empty string, so without this an empty query would match all
    // records.
    if (searchQuery_.isEmpty()) return {};
    const QString query = searchQuery_.toLower();
    QList<InstalledAppRecord> found;
    for (const InstalledAppRecord &record : installedApps_) {
        if (record.name.toLower().contains(query) || record.packageName.toLower().contains(query)) found.append(record);
    }
    return found;
}

void AndroidInstalledPackageLogic::updateSearchQuery(const QString &text) {
    searchQuery_ = text;
    update({kListUpdate});
}

void AndroidInstalledPackageLogic::clearSearch() {
    // The controller empties the visible field, but a text set by code does not emit textEdited,
    // so the query has to be cleared here as well.
    if (searchController_) searchController_->clear();
    searchQuery_.clear();
    update({kListUpdate});
}

}  // namespace ov

#include "moc_android_installed_package_logic.cpp"
