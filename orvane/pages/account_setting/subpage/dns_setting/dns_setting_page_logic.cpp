/*
 * Keeps the overview page's two subtitles in step with the engine's DNS settings. onReady() fills
 * them once and then subscribes, so a choice made on a chooser page reaches this one through the
 * event bus. The reset writes to the same settings and refreshes directly.
 */
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_page_logic.h"

#include <QPointer>

#include "orvane/generated/s.h"
#include "orvane/ovsingbox/ov_sing_box.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/event_keys.h"
#include "orvane/widgets/common_alert_widget.h"

namespace ov {

void DNSSettingPageLogic::onReady() {
    refresh();
    // The guard turns null with the controller, so a late event is ignored.
    QPointer<DNSSettingPageLogic> self(this);
    subscription_ = EventBus::shared().listen([self](const QString &event) {
        if (self && event == EventKeys::selectdnschanged) self->refresh();
    });
}

void DNSSettingPageLogic::refresh() {
    const DNSSettingModel &model = OVSingBox::shared().settings().dnsSetting;
    state_.localDnsText = model.effectiveLocalDns();
    // Must follow the assignment above: it replaces the raw "local" by its translated name for
    // display only.
    localDNSDisplay();
    state_.remoteDnsText = model.effectiveRemoteDns();
    update();
}

void DNSSettingPageLogic::localDNSDisplay() {
    if (state_.localDnsText == QLatin1String("local")) state_.localDnsText = S::current().local_dns();
}

void DNSSettingPageLogic::resetBtnTapped() {
    OVSingBox &engine = OVSingBox::shared();
    engine.settings().dnsSetting.selectLocalDns = DNSSettingModel::kDefaultLocalDns;
    engine.settings().dnsSetting.selectRemoteDns = DNSSettingModel::kDefaultRemoteDns;
    engine.saveLocalDnsSetting();
    // No selectdnschanged is fired here, so the subtitles need this direct call.
    refresh();
    startDetached(OVUser::shared().generateSingboxConfig(), "configuration build");
}

void DNSSettingPageLogic::confirmReset() {
    CommonAlertWidget::Options options;
    options.rightBtnTitle = S::current().confirm();
    QPointer<DNSSettingPageLogic> self(this);
    options.rightBtnTapped = [self] {
        if (self) self->resetBtnTapped();
    };
    CommonAlertWidget::show(S::current().dns_reset_alert(), S::current().common_tip(), options);
}

}  // namespace ov

#include "moc_dns_setting_page_logic.cpp"
