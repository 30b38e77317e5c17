#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/dns_setting/dns_setting_page_logic.h"
#include "orvane/pages/account_setting/subpage/dns_setting/set_dns_page_logic.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/pages/account_setting/widgets/setting_items.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {

const PageRegistration dnsSettingDnsRegistration(QStringLiteral("/dnssetting"), [] { return new DNSSettingPage; });
const PageRegistration dnsSettingLocalRegistration(QStringLiteral("/localdnssetting"),
                                                   [] { return new SetLocalDNSPage; });
const PageRegistration dnsSettingRemoteRegistration(QStringLiteral("/remotednssetting"),
                                                    [] { return new SetRemoteDNSPage; });

constexpr int kAddSide = 52;

// The round add button: the accent gradient with a plus.
class AddButton : public QAbstractButton {
public:
    explicit AddButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("addDnsButton"));
        setFixedSize(du(kAddSide), du(kAddSide));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, tokens.color_switch_gradient_1());
        fill.setColorAt(1, tokens.color_switch_gradient_2());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
        const QSizeF plus(du(24), du(24));
        const QImage image = OVAssets::render(OVImgUtils::svgImgName(QStringLiteral("account_setting/add.svg")), plus,
                                              devicePixelRatioF());
        painter.drawImage(QRectF(QPointF((width() - plus.width()) / 2, (height() - plus.height()) / 2), plus), image);
    }
};

}  // namespace

DNSSettingPage::DNSSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("dnsSettingPage"));
    logic_ = takePageController<DNSSettingPageLogic>(this);
    logic_->listen(this, QString(), [this] { rebuild(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](DNSSettingPageLogic *logic) { logic->onReady(); });
}

QWidget *DNSSettingPage::build() {
    const S &s = S::current();
    DNSSettingPageLogic *logic = logic_;
    ArrowSettingItemOptions local;
    local.subTitle = logic->state().localDnsText;
    ArrowSettingItemOptions remote;
    remote.subTitle = logic->state().remoteDnsText;
    QWidget *localRow = arrowSettingItemWidget([] { Routes::toNamed(Routes::localdnssetting); }, s.use_local_dns(), local);
    localRow->setObjectName(QStringLiteral("localDnsRow"));
    QWidget *remoteRow = arrowSettingItemWidget([] { Routes::toNamed(Routes::remotednssetting); }, s.remote_dns(), remote);
    remoteRow->setObjectName(QStringLiteral("remoteDnsRow"));
    QWidget *reset = titleTextAction(s.dns_reset(), QStringLiteral("dnsResetAction"), [logic] { logic->confirmReset(); });
    return settingsContent(settingsTitleBar(s.dns_setting(), reset), {settingCard({localRow, remoteRow})});
}

SetDNSPage::SetDNSPage(SetDNSPageLogic *(*take)(QWidget *page), QWidget *parent)
    : SettingsPageView(parent), logic_(take(this)) {
    logic_->listen(this, SetDNSPageLogic::kListUpdate, [this] { rebuild(); });
    setBuilder([this] { return build(); });
    add_ = new AddButton(this);
    SetDNSPageLogic *shared = logic_;
    connect(static_cast<AddButton *>(add_), &QAbstractButton::clicked, this, [shared] { shared->showAddDialog(); });
    afterFirstFrame(logic_, [](SetDNSPageLogic *ready) { ready->onReady(); });
}

void SetDNSPage::contentRebuilt() {
    if (add_) add_->raise();
}

void SetDNSPage::resizeEvent(QResizeEvent *event) {
    SettingsPageView::resizeEvent(event);
    add_->move(width() - add_->width() - du(24), height() - add_->height() - du(28));
    add_->raise();
}

QWidget *SetDNSPage::build() {
    const S &s = S::current();
    SetDNSPageLogic *logic = logic_;
    const bool local = logic->kind() == SetDNSPageLogic::Kind::Local;
    QList<QWidget *> rows;
    const QList<DnsItem> &list = logic->dnsList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DnsItem entry = list.at(i);
        QWidget *remove = nullptr;
        if (logic->showDeleteBtn(entry)) {
            auto *button = new ImageButton(OVImgUtils::svgImgName(QStringLiteral("account_setting/delete.svg")),
                                           QSizeF(du(20), du(20)), QSize(du(28), du(28)), std::nullopt);
            button->setObjectName(QStringLiteral("dnsDelete"));
            QObject::connect(button, &QAbstractButton::clicked, button, [logic, entry] { logic->confirmDelete(entry); });
            remove = button;
        }
        rows << checkSettingRow(logic->displayAddress(entry), logic->isDnsSelected(entry),
                                [logic, entry] { logic->changeLocalDNS(entry); }, QStringLiteral("dnsRow_%1").arg(i),
                                remove);
    }
    QWidget *edit = nullptr;
    if (logic->state().hasCustomDns) {
        edit = titleTextAction(logic->state().isEdit ? s.editDnsDone() : s.editDns(), QStringLiteral("dnsEditAction"),
                               [logic] { logic->toggleEdit(); });
    }
    QWidget *card = settingCard(rows);
    card->setObjectName(QStringLiteral("dnsListCard"));
    // Room below the list for the add button.
    return settingsContent(settingsTitleBar(local ? s.local_dns() : s.remote_dns(), edit),
                           {settingsNote(s.dns_change_alert(), QStringLiteral("dnsWarning")), card}, kAddSide + 40);
}

SetLocalDNSPage::SetLocalDNSPage(QWidget *parent)
    : SetDNSPage([](QWidget *page) -> SetDNSPageLogic * { return takePageController<SetLocalDNSPageLogic>(page); }, parent) {
    setObjectName(QStringLiteral("setLocalDNSPage"));
}

SetRemoteDNSPage::SetRemoteDNSPage(QWidget *parent)
    : SetDNSPage([](QWidget *page) -> SetDNSPageLogic * { return takePageController<SetRemoteDNSPageLogic>(page); }, parent) {
    setObjectName(QStringLiteral("setRemoteDNSPage"));
}

}  // namespace ov
