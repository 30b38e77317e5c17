#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "orvane/pages/account_setting/subpage/android_installed_package/installed_app_record.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class OVLoadingTicket;
class TextEditingController;

struct AndroidInstalledPackageState {};

// The controller of the installed-package list and its search page: the packages the device
// reports (cached as JSON), two built-in defaults, and the package ids ticked to stay outside
// the VPN. Views update on "list". UI thread only.
class AndroidInstalledPackageLogic : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kListUpdate = QStringLiteral("list");
    // Fixed texts of the two pages, the same in every language.
    static inline const QString kSearchAction = QStringLiteral("搜索");
    static inline const QString kSearchHint = QStringLiteral("应用程序名称");

    explicit AndroidInstalledPackageLogic(QObject *parent = nullptr);
    ~AndroidInstalledPackageLogic() override;

    static const QStringList &defaultDisabledPackages();
    // The two defaults with their embedded 198 by 198 icons.
    static const QList<InstalledAppRecord> &defaultApps();

    AndroidInstalledPackageState &state() { return state_; }
    const QList<InstalledAppRecord> &installedApps() const { return installedApps_; }
    const QStringList &disabledPackages() const { return disabledPackages_; }
    const QString &searchQuery() const { return searchQuery_; }
    TextEditingController *searchController() const { return searchController_; }

    void onInit();
    // Lists the cache, then the ticked ids, then the device's packages, which replace the cache.
    // An unreadable cache ends the loading with nothing listed or ticked. Of openings that
    // overlap, only the one started last changes the list, whichever finishes first.
    QCoro::Task<void> onReady();
    void onClose();

    // The cached records, decoded off the UI thread; none when the cache does not read.
    static QCoro::Task<std::optional<QList<InstalledAppRecord>>> getAppInfoList();
    // Encodes off the UI thread. Of stores that overlap, the one started last wins, whichever
    // finishes encoding first.
    static QCoro::Task<void> saveAppInfoList(QList<InstalledAppRecord> records);

    // Ticks (true) or unticks (false) a package id; nothing without a value.
    QCoro::Task<void> onChanged(QString packageId, std::optional<bool> value);

    // The installed records whose name or id holds the query, case ignored; none for an empty
    // query. The defaults are not searched.
    QList<InstalledAppRecord> filteredApps() const;
    void updateSearchQuery(const QString &text);
    void clearSearch();

private:
    AndroidInstalledPackageState state_;
    QList<InstalledAppRecord> installedApps_;
    QStringList disabledPackages_;
    QString searchQuery_;
    TextEditingController *searchController_ = nullptr;
    std::unique_ptr<OVLoadingTicket> loading_;
    quint64 openingsStarted_ = 0;
};

}  // namespace ov
