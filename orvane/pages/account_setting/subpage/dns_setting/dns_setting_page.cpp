/*
 * Builds the DNS overview page and the two server choosers. The overview shows both selections and
 * leads to the choosers by route. Local and remote choosers share SetDNSPage and differ in the
 * controller they take, whose kind decides the title and the list. Controller updates either
 * refresh the existing rows in place or, when the servers themselves have changed, build the
 * content again. The add button lies outside that content and survives each rebuild.
 */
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
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

// These constants register the three routes during static initialisation; each page is created
// only when its function is called.
const PageRegistration dnsSettingDnsRegistration(QStringLiteral("/dnssetting"), [] { return new DNSSettingPage; });
const PageRegistration dnsSettingLocalRegistration(QStringLiteral("/localdnssetting"),
                                                   [] { return new SetLocalDNSPage; });
const PageRegistration dnsSettingRemoteRegistration(QStringLiteral("/remotednssetting"),
                                                    [] { return new SetRemoteDNSPage; });

// Side in design units, scaled by du() for the button. The room below the list is derived from it
// as well: 52 + 40 = 92, against the 52 + 28 = 80 that the button reaches up from the bottom edge.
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
        // Runs from the top left to the bottom right corner, in the button's own coordinates.
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, tokens.color_switch_gradient_1());
        fill.setColorAt(1, tokens.color_switch_gradient_2());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // One pixel in on each side keeps the smoothed edge within the widget: a 52 pixel button
        // gets a 50 pixel circle.
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
        const QSizeF plus(du(24), du(24));
        // Rendered for the screen's pixel ratio, so the plus stays sharp on scaled displays. The
        // next step centres it: at scale 1 the offset is (52 - 24) / 2 = 14.
        const QImage image = OVAssets::render(OVImgUtils::svgImgName(QStringLiteral("account_setting/add.svg")), plus,
                                              devicePixelRatioF());
        painter.drawImage(QRectF(QPointF((width() - plus.width()) / 2, (height() - plus.height()) / 2), plus), image);
    }
};

// The delete icon of a custom server in edit mode.
QWidget *deleteButton(SetDNSPageLogic *logic, const DnsItem &entry) {
    // The object name set below is what SetDNSPage::build() searches for to learn whether a row
    // already has its delete icon.
    auto *button = new ImageButton(OVImgUtils::svgImgName(QStringLiteral("account_setting/delete.svg")),
                                   QSizeF(du(20), du(20)), QSize(du(28), du(28)), std::nullopt);
    button->setObjectName(QStringLiteral("dnsDelete"));
    // The entry is captured by value, so the button doesn't depend on the list it came from. A
    // click only asks for confirmation.
    QObject::connect(button, &QAbstractButton::clicked, button, [logic, entry] { logic->confirmDelete(entry); });
    return button;
}

// The same servers, of the same kinds, in the same order.
bool sameServers(const QList<DnsItem> &a, const QList<DnsItem> &b) {
    // Compares the type too, which DnsItem's own == ignores. Passing both end iterators makes
    // lists of different length unequal instead of reading past the shorter one.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const DnsItem &x, const DnsItem &y) {
        return x.address == y.address && x.type == y.type;
    });
}

}  // namespace

DNSSettingPage::DNSSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("dnsSettingPage"));
    logic_ = takePageController<DNSSettingPageLogic>(this);
    logic_->listen(this, QString(), [this] { refresh(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](DNSSettingPageLogic *logic) { logic->onReady(); });
}

QWidget *DNSSettingPage::build() {
    const S &s = S::current();
    DNSSettingPageLogic *logic = logic_;
    const DNSSettingPageState &state = logic->state();
    ArrowSettingItemOptions local;
    local.subTitle = state.localDnsText;
    ArrowSettingItemOptions remote;
    remote.subTitle = state.remoteDnsText;
    ArrowSettingRow *localRow = arrowSettingItemWidget([] { Routes::toNamed(Routes::localdnssetting); },
                                                       s.use_local_dns(), local, QStringLiteral("localDnsRow"));
    // The captured reference is to the state held by the logic, not to a local copy, so each
    // refresh reads the current text.
    follow(localRow, [&state](ArrowSettingRow *row) { row->setSubTitle(state.localDnsText); });
    ArrowSettingRow *remoteRow = arrowSettingItemWidget([] { Routes::toNamed(Routes::remotednssetting); },
                                                        s.remote_dns(), remote, QStringLiteral("remoteDnsRow"));
    follow(remoteRow, [&state](ArrowSettingRow *row) { row->setSubTitle(state.remoteDnsText); });
    // Goes through the confirmation dialog; nothing is reset by the tap itself.
    QWidget *reset = titleTextAction(s.dns_reset(), QStringLiteral("dnsResetAction"), [logic] { logic->confirmReset(); });
    return settingsContent(settingsTitleBar(s.dns_setting(), reset), {settingCard({localRow, remoteRow})});
}

SetDNSPage::SetDNSPage(SetDNSPageLogic *(*take)(QWidget *page), QWidget *parent)
    : SettingsPageView(parent), logic_(take(this)) {
    // Selection and edit mode change the rows in place; servers added or deleted build the list again.
    logic_->listen(this, SetDNSPageLogic::kListUpdate, [this] {
        // shownServers_ is what the last build() used. A new selection leaves the lists equal and
        // keeps the rows; an added or deleted server makes them differ.
        if (sameServers(logic_->dnsList(), shownServers_)) {
            refresh();
        } else {
            rebuild();
        }
    });
    setBuilder([this] { return build(); });
    add_ = new AddButton(this);
    // New content would otherwise be stacked above the button, which is a direct child of the
    // page, and cover it.
    connect(this, &SettingsPageView::contentRebuilt, add_, &QWidget::raise);
    SetDNSPageLogic *shared = logic_;
    connect(static_cast<AddButton *>(add_), &QAbstractButton::clicked, this, [shared] { shared->showAddDialog(); });
    afterFirstFrame(logic_, [](SetDNSPageLogic *ready) { ready->onReady(); });
}

void SetDNSPage::resizeEvent(QResizeEvent *event) {
    SettingsPageView::resizeEvent(event);
    // Keeps the button at the bottom right on every resize. At scale 1 a 400 by 600 page puts it
    // at x = 400 - 52 - 24 = 324 and y = 600 - 52 - 28 = 520.
    add_->move(width() - add_->width() - du(24), height() - add_->height() - du(28));
    add_->raise();
}

QWidget *SetDNSPage::build() {
    const S &s = S::current();
    SetDNSPageLogic *logic = logic_;
    const bool local = logic->kind() == SetDNSPageLogic::Kind::Local;
    // Must be recorded on each build, or the listener would compare new updates with servers that
    // are no longer on show.
    shownServers_ = logic->dnsList();
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < shownServers_.size(); ++i) {
        // A copy, because the callbacks below outlive this pass and shownServers_ is replaced by
        // the next build.
        const DnsItem entry = shownServers_.at(i);
        // changeLocalDNS() serves both choosers: the logic picks the local or remote selection by
        // its kind.
        CheckSettingRow *row = checkSettingRow(
            logic->displayAddress(entry), logic->isDnsSelected(entry), [logic, entry] { logic->changeLocalDNS(entry); },
            QStringLiteral("dnsRow_%1").arg(i), logic->showDeleteBtn(entry) ? deleteButton(logic, entry) : nullptr);
        follow(row, [logic, entry](CheckSettingRow *shown) {
            shown->setChecked(logic->isDnsSelected(entry));
            const bool deletable = logic->showDeleteBtn(entry);
            // Touches the trailing widget only when the icon's presence has to change. Entering
            // edit mode adds it to custom rows and leaving removes it, while a mere change of
            // selection keeps the existing button.
            if (deletable != bool(shown->findChild<QWidget *>(QStringLiteral("dnsDelete"))))
                shown->setTrailing(deletable ? deleteButton(logic, entry) : nullptr);
        });
        rows << row;
    }
    // Edit/Done while custom servers exist (their coming and going builds the page again).
    const auto editText = [logic] { return logic->state().isEdit ? S::current().editDnsDone() : S::current().editDns(); };
    // Stays null without custom servers, and the title bar is then given no action.
    FlatTextButton *edit = nullptr;
    if (logic->state().hasCustomDns)
        edit = titleTextAction(editText(), QStringLiteral("dnsEditAction"), [logic] { logic->toggleEdit(); });
    PageTitleBar *bar = settingsTitleBar(local ? s.local_dns() : s.remote_dns(), edit);
    if (edit) {
        // The label is read again at each refresh, since toggling edit mode leaves the servers
        // equal and so doesn't rebuild the page.
        follow(edit, [bar, editText](FlatTextButton *action) {
            action->setText(editText());
            bar->setTrailing(action);
        });
    }
    // Room below the list for the add button.
    return settingsContent(bar,
                           {settingsNote(s.dns_change_alert(), QStringLiteral("dnsWarning")),
                            settingCard(rows, nullptr, QStringLiteral("dnsListCard"))},
                           kAddSide + 40);
}

// The lambda captures nothing, so it converts to the function pointer the base expects. Its
// explicit return type turns the concrete controller into the shared base type.
SetLocalDNSPage::SetLocalDNSPage(QWidget *parent)
    : SetDNSPage([](QWidget *page) -> SetDNSPageLogic * { return takePageController<SetLocalDNSPageLogic>(page); }, parent) {
    setObjectName(QStringLiteral("setLocalDNSPage"));
}

SetRemoteDNSPage::SetRemoteDNSPage(QWidget *parent)
    : SetDNSPage([](QWidget *page) -> SetDNSPageLogic * { return takePageController<SetRemoteDNSPageLogic>(page); }, parent) {
    setObjectName(QStringLiteral("setRemoteDNSPage"));
}

}  // namespace ov

#include "moc_dns_setting_page.cpp"
