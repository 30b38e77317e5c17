/*
 * Shows the debug page: a card with the web-interface switch, a restart note and two links that
 * open in the browser. The controller holds the values and the widgets only show them. A tap on
 * the switch goes to the controller, its update comes back through the listener, and the closures
 * given to follow() copy the new state into the switch and the service link.
 */
#include "orvane/pages/account_setting/subpage/app_setting/app_setting_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/app_setting/app_setting_page_logic.h"
#include "orvane/pages/account_setting/subpage/app_setting_item_switch.h"
#include "orvane/pages/account_setting/subpage/page_controller.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// Constructed with the program's other static objects, so the route gets its page factory without
// other code naming this class.
const PageRegistration appSettingRegistration(QStringLiteral("/debugPage"), [] { return new AppSettingPage; });

const QColor kLinkOrange = QColor::fromRgb(0xFF, 0x8A, 0x00);

// An underlined address that opens in the browser when tapped.
class LinkLine : public PlainLabel {
public:
    explicit LinkLine(const QString &link) : PlainLabel(link), link_(link) {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        QFont font = OVTextStyle{{}, double(sp(14)), 400, {}, {}}.font(this->font());
        font.setUnderline(true);
        setFont(font);
        setTextColour(this, kLinkOrange);
    }
    // Changes the text and the tap target together, so the address shown is the one that opens.
    void setLink(const QString &link) {
        link_ = link;
        setText(link);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release and only inside the label, so a press that is dragged off the line
        // before letting go opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            AppSettingPageLogic::openLink(link_);
    }

private:
    QString link_;
};

QLabel *plain(const QString &text, int size, QColor colour) {
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    label->setFont(OVTextStyle{{}, double(sp(size)), 400, {}, {}}.font(label->font()));
    setTextColour(label, colour);
    return label;
}

}  // namespace

AppSettingPage::AppSettingPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("appSettingPage"));
    logic_ = takePageController<AppSettingPageLogic>(this);
    // The listener is set before onReady is scheduled below, so the update that onReady sends
    // finds it in place.
    logic_->listen(this, QString(), [this] { refresh(); });
    setBuilder([this] { return build(); });
    afterFirstFrame(logic_, [](AppSettingPageLogic *logic) { logic->onReady(); });
}

QWidget *AppSettingPage::build() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    // The closures below capture this copy of the pointer and so reach the controller without
    // going through the page.
    AppSettingPageLogic *logic = logic_;
    auto *card = new RoundedCard(du(12));
    card->setObjectName(QStringLiteral("debugCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(du(16), du(14), du(16), du(16));
    column->setSpacing(du(10));
    auto *line = new QHBoxLayout;
    QLabel *label = plain(kSwitchLabel, 15, tokens.color_text_1());
    line->addWidget(label, 1);
    // The switch does not flip itself: the tap runs switchUI(), which changes the state, and the
    // follow() closure then passes the new value to setValue().
    auto *toggle = new AppSettingItemSwitch(logic->state().uiEnable, [logic] { logic->switchUI(); });
    toggle->setObjectName(QStringLiteral("uiSwitch"));
    follow(toggle, [logic](AppSettingItemSwitch *shown) { shown->setValue(logic->state().uiEnable); });
    line->addWidget(toggle);
    column->addLayout(line);
    QLabel *note = plain(kRestartNote, 12, tokens.color_text_8());
    note->setObjectName(QStringLiteral("restartNote"));
    column->addWidget(note);
    // This address is a constant, so unlike the service link below it needs no follow() closure.
    auto *webUi = new LinkLine(AppSettingPageLogic::kWebUiLink);
    webUi->setObjectName(QStringLiteral("webUiLink"));
    column->addWidget(webUi);
    // The service base is empty until onReady has filled the state. A tap before that does
    // nothing, because openLink turns away an address without a host.
    auto *base = new LinkLine(logic->state().baseUrlText);
    base->setObjectName(QStringLiteral("baseUrlLink"));
    follow(base, [logic](LinkLine *shown) { shown->setLink(logic->state().baseUrlText); });
    column->addWidget(base);
    return settingsContent(
        settingsTitleBar(kTitle),
        {settingsSectionTitle(S::current().app_setting_function_setting(), QStringLiteral("functionTitle")), card});
}

}  // namespace ov

#include "moc_app_setting_page.cpp"
