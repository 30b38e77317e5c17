/*
 * Passes update questions on to UpgradeService and reduces its reply to a single flag. One
 * instance, made on first use, answers shared() until replaceShared swaps it; a reference taken
 * earlier then lives only as long as the returned previous instance.
 */
#include "orvane/pages/account_setting/subpage/vpn_setting/setting_upgrade.h"

#include "orvane/pages/upgrade/upgrade_service.h"

namespace ov {

namespace {

std::unique_ptr<SettingUpgrade> &instance() {
    static std::unique_ptr<SettingUpgrade> shared = std::make_unique<SettingUpgrade>();
    return shared;
}

}  // namespace

bool SettingUpgrade::needUpgrade() const { return UpgradeService::shared().needUpgrade(); }

void SettingUpgrade::addChangedListener(QObject *owner, std::function<void(bool)> listener) {
    UpgradeService::shared().addChangedListener(owner, std::move(listener));
}

QCoro::Task<std::optional<bool>> SettingUpgrade::checkUpgrade(bool showLoading, bool manual) {
    auto checking = UpgradeService::shared().checkUpgrade(showLoading, manual);
    const std::optional<OVVersionInfo> info = co_await checking;
    if (!info) co_return std::nullopt;
    co_return info->update == true;
}

SettingUpgrade &SettingUpgrade::shared() { return *instance(); }

std::unique_ptr<SettingUpgrade> SettingUpgrade::replaceShared(std::unique_ptr<SettingUpgrade> next) {
    std::unique_ptr<SettingUpgrade> previous = std::move(instance());
    // A null `next` gets a fresh default, so the slot is filled again after the swap: shared()
    // dereferences it without a check.
    instance() = next ? std::move(next) : std::make_unique<SettingUpgrade>();
    return previous;
}

}  // namespace ov
