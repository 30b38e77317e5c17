/*
 * Keeps the one shared package source of the process in a function-local static, made on first use
 * and never null.
 */
#include "orvane/pages/account_setting/subpage/android_installed_package/installed_package_source.h"

namespace ov {

namespace {

// Linux has no device packages to list.
class NoInstalledPackages : public InstalledPackageSource {
public:
    QCoro::Task<QList<InstalledAppRecord>> getInstalledApps() override { co_return QList<InstalledAppRecord>(); }
};

std::unique_ptr<InstalledPackageSource> &slot() {
    static std::unique_ptr<InstalledPackageSource> source = std::make_unique<NoInstalledPackages>();
    return source;
}

}  // namespace

InstalledPackageSource &InstalledPackageSource::shared() { return *slot(); }

std::unique_ptr<InstalledPackageSource> InstalledPackageSource::replaceShared(std::unique_ptr<InstalledPackageSource> source) {
    std::unique_ptr<InstalledPackageSource> previous = std::move(slot());
    // Null puts the empty default back, so shared() can dereference the slot without a test.
    // References taken from shared() earlier point at the returned source and last only as long as
    // the caller keeps it.
    slot() = source ? std::move(source) : std::make_unique<NoInstalledPackages>();
    return previous;
}

}  // namespace ov
