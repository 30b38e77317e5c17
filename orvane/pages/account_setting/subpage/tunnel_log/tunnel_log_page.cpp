/*
 * Shows a text fetched from the host in a wrapping label. The first build draws whatever the
 * controller holds before any load; after the first frame onReady starts loadLogs, whose update()
 * makes the page refresh, and the follower puts the new text in the label. Content built again
 * later starts from the text the controller already has.
 */
#include "orvane/pages/account_setting/subpage/tunnel_log/tunnel_log_page.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "engine/arg_check.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/ovsingbox/host_call.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {
const PageRegistration tunnelLogRegistration(QStringLiteral("/tunnelLog"), [] { return new TunnelLogPage; });
}  // namespace

void TunnelLogPageLogic::onReady() { startDetached(loadLogs(), "tunnel log"); }

QCoro::Task<void> TunnelLogPageLogic::loadLogs() {
    // The controller may be gone by the time the host answers, so the guard is tested after the
    // wait and before logText_ is touched.
    QPointer<TunnelLogPageLogic> self(this);
    auto reading = callHost(QStringLiteral("readTunnelLog"));
    const std::optional<QVariant> answer = co_await reading;
    if (!self || !answer || !engine::args::isText(*answer)) co_return;
    logText_ = answer->toString();
    update();
}

TunnelLogPage::TunnelLogPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("tunnelLogPage"));
    logic_ = takePageController<TunnelLogPageLogic>(this);
    logic_->listen(this, QString(), [this] { refresh(); });
    // Builds at once, so logic_ must be set by now. The listener is in place too, well before the
    // load can report.
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](TunnelLogPageLogic *logic) { logic->onReady(); });
}

QWidget *TunnelLogPage::build() {
    auto *text = new PlainLabel(logic_->logText());
    text->setObjectName(QStringLiteral("tunnelLogText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFont(OVTextStyle{{}, double(sp(12)), 400, {}, {}}.font(text->font()));
    setTextColour(text, OVThemeManager::shared().tokens().color_text_1());
    TunnelLogPageLogic *logic = logic_;
    // Reads the controller's text on each run, not the text seen at build time, and changes the
    // label in place so that the scroll area stays.
    follow(text, [logic](QLabel *shown) { shown->setText(logic->logText()); });
    return settingsContent(settingsTitleBar(kTitle), {text});
}

}  // namespace ov

#include "moc_tunnel_log_page.cpp"
