#include "orvane/pages/account_setting/subpage/vpn_setting/setting_upgrade.h"

#include <QJsonObject>
#include <QVariantMap>

#include "orvane/app/shell_collaborators.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/net_req/ov_version_info.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

namespace {

const QString kVersionPath = QStringLiteral("/app/tourist/ovneedUpdatene");

std::unique_ptr<SettingUpgrade> &instance() {
    static std::unique_ptr<SettingUpgrade> shared = std::make_unique<SettingUpgrade>();
    return shared;
}

}  // namespace

bool SettingUpgrade::needUpgrade() const { return ShellCollaborators::shared().needUpgrade(); }

void SettingUpgrade::addChangedListener(QObject *owner, std::function<void(bool)> listener) {
    ShellCollaborators::shared().addUpgradeListener(
        owner, [listener = std::move(listener)] { listener(ShellCollaborators::shared().needUpgrade()); });
}

QCoro::Task<std::optional<bool>> SettingUpgrade::checkUpgrade(bool showLoading, bool) {
    std::optional<OVLoadingTicket> loading;
    if (showLoading) loading.emplace();
    auto fetching = OVReqUtils::shared().get(kVersionPath);
    const std::optional<QVariantMap> reply = co_await fetching;
    if (!reply) co_return false;
    const QJsonObject data = QJsonObject::fromVariantMap(*reply).value(QStringLiteral("data")).toObject();
    const std::optional<OVVersionInfo> info = OVVersionInfo::fromJson(data);
    co_return info && info->update.value_or(false);
}

SettingUpgrade &SettingUpgrade::shared() { return *instance(); }

std::unique_ptr<SettingUpgrade> SettingUpgrade::replaceShared(std::unique_ptr<SettingUpgrade> next) {
    std::unique_ptr<SettingUpgrade> previous = std::move(instance());
    instance() = next ? std::move(next) : std::make_unique<SettingUpgrade>();
    return previous;
}

}  // namespace ov
