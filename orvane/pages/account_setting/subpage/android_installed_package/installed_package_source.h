#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/pages/account_setting/subpage/android_installed_package/installed_app_record.h"

namespace ov {

// The device's installed-packages query: launchable, non-system packages with their icons.
// Answers an empty list on any failure. A phone answers it; a Linux desktop has no such packages,
// so the shared source here answers an empty list. Tests put their own in.
class InstalledPackageSource {
public:
    virtual ~InstalledPackageSource() = default;
    virtual QCoro::Task<QList<InstalledAppRecord>> getInstalledApps() = 0;

    static InstalledPackageSource &shared();
    // Replaces the shared source; answers the previous one.
    static std::unique_ptr<InstalledPackageSource> replaceShared(std::unique_ptr<InstalledPackageSource> source);
};

}  // namespace ov
