/*
 * Builds two full-page notices, the privacy consent and the blocked-address page, from the same
 * label and background helpers. Both are laid out completely in their constructors, with the texts
 * of the language current at that moment. Their buttons are the only way on: one stores the
 * consent and moves to the main page, the other looks up the website and opens it. Neither
 * button's callback captures its page, so they do not depend on the page staying alive.
 */
#include "orvane/pages/splash/ov_privacy_policy_page.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/prefs.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/ov_common_utils.h"
#include "orvane/utils/url_opener.h"
#include "orvane/widgets/liner_gradient_button.h"
#include "orvane/widgets/ov_theme_svg.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// Each path is tied to a factory, so a page is built when its path is asked for and not at program
// start.
const PageRegistration privacyPolicyPrivacyRegistration(QStringLiteral("/privacy"),
                                                        [] { return new OvPrivacyPolicyPage; });
const PageRegistration privacyPolicyIpBanRegistration(QStringLiteral("/ipBan"), [] { return new IpBanPage; });


// Returns a label without a parent; the layout it is added to hands it to that layout's widget,
// which then owns it. The size is a design value that sp() converts to pixels here, so callers
// pass plain numbers such as 18.
QLabel *textLabel(const QString &text, double size, int weight, const QColor &colour) {
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(sp(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Call this only from the page's paintEvent(), where Qt allows painting on a widget. The colour is
// looked up at each paint, whereas the labels keep the colour they were built with.
void fillBackground(QWidget *page) { QPainter(page).fillRect(page->rect(), OVThemeManager::shared().tokens().color_bg_2()); }

}  // namespace

// Chinese and dark give "new_splash/policy_logo_zh_dark.svg"; the light form has no suffix, as in
// "new_splash/policy_logo_en.svg".
QString OvPrivacyPolicyPage::logoName(bool chinese, bool dark) {
    return QStringLiteral("new_splash/policy_logo_%1%2.svg").arg(chinese ? "zh" : "en", dark ? "_dark" : "");
}

OvPrivacyPolicyPage::OvPrivacyPolicyPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("privacyPolicyPage"));
    const S &s = S::current();
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    const bool chinese = OVCommonUtils::ovISCurrentLanguageZH();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(24), du(28), du(24), du(24));
    column->setSpacing(0);
    // Both names are passed, light first, so the widget can pick by theme; the language is settled
    // here once.
    auto *logo = new OVThemeSvg(logoName(chinese, false), logoName(chinese, true), du(150), this);
    logo->setObjectName(QStringLiteral("privacyLogo"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(du(12));
    QLabel *title = textLabel(s.upgradePrivacyAgreement(), 18, 600, tokens.color_text_1());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(du(14));

    auto *card = new RoundedCard(du(12), this);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(du(6), du(10), du(6), du(10));
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("privacyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The items take the width of the viewport, so their labels wrap to it and no horizontal bar
    // is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always visible, which shows that there is more to read and keeps the text width
    // the same whatever its length.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *items = new QWidget;
    items->setAutoFillBackground(false);
    auto *itemColumn = new QVBoxLayout(items);
    itemColumn->setContentsMargins(du(10), 0, du(10), 0);
    itemColumn->setSpacing(du(14));
    // Titles and contents are paired by index: index 1 joins the title and the text of item 2. The
    // first item has no title, and the empty string holds its place; without it each title would
    // move to the wrong text.
    const QString titles[] = {QString(),
                              s.privacy_policy_item2_title(),
                              s.privacy_policy_item3_title(),
                              s.privacy_policy_item4_title(),
                              s.privacy_policy_item5_title(),
                              s.privacy_policy_item6_title(),
                              s.privacy_policy_item7_title(),
                              s.privacy_policy_item8_title(),
                              s.privacy_policy_item9_title(),
                              s.privacy_policy_item10_title(),
                              s.privacy_policy_item11_title(),
                              s.privacy_policy_item12_title()};
    const QString contents[] = {s.privacy_policy_item1_content(),  s.privacy_policy_item2_content(),
                                s.privacy_policy_item3_content(),  s.privacy_policy_item4_content(),
                                s.privacy_policy_item5_content(),  s.privacy_policy_item6_content(),
                                s.privacy_policy_item7_content(),  s.privacy_policy_item8_content(),
                                s.privacy_policy_item9_content(),  s.privacy_policy_item10_content(),
                                s.privacy_policy_item11_content(), s.privacy_policy_item12_content()};
    // The bound is written out, so a new item needs an entry in both arrays and a higher bound. At
    // i = 0 the empty title makes getItemContent() leave out the title and its gap.
    for (int i = 0; i < 12; ++i) itemColumn->addWidget(getItemContent(titles[i], contents[i]));
    itemColumn->addStretch(1);
    // Comes after the items' layout is set, as QScrollArea requires; a layout added later would
    // leave the items unseen. The scroll area owns the widget from here on.
    scroll->setWidget(items);
    cardColumn->addWidget(scroll);
    // The card takes all the spare height, so the button stays in view below it and only the
    // policy text scrolls.
    column->addWidget(card, 1);
    column->addSpacing(du(18));

    LinerGradientButton::Options agree;
    agree.onTap = [] {
        // Storing is started before the page is replaced but not waited for, so a slow write does
        // not hold the user up.
        startDetached(prefs::privacyAgreed.set(true), "store the consent");
        Routes::replaceMainPage();
    };
    auto *button = new LinerGradientButton(s.agree(), agree, this);
    button->setObjectName(QStringLiteral("privacyAgree"));
    column->addWidget(button);
}

// The item has no parent when it is returned; the caller must put it into a layout or delete it.
QWidget *OvPrivacyPolicyPage::getItemContent(const QString &title, const QString &content) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *item = new QWidget;
    auto *column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        column->addWidget(textLabel(title, 15, 600, tokens.color_text_1()));
        column->addSpacing(du(6));
    }
    column->addWidget(textLabel(content, 13, 400, tokens.color_text_8()));
    return item;
}

void OvPrivacyPolicyPage::paintEvent(QPaintEvent *) { fillBackground(this); }

IpBanPage::IpBanPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ipBanPage"));
    const S &s = S::current();
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(32), 0, du(32), 0);
    // This stretch and its twin at the end share the spare height equally, which centres the card
    // and the button together.
    column->addStretch(1);
    auto *card = new RoundedCard(du(12), this);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(du(24), du(26), du(24), du(26));
    cardColumn->setSpacing(du(14));
    QLabel *title = textLabel(s.ip_anomaly_alert(), 18, 600, tokens.color_text_1());
    title->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(title);
    QLabel *text = textLabel(s.ip_anomaly_alert_content(), 14, 400, tokens.color_text_8());
    text->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(text);
    column->addWidget(card);
    column->addSpacing(du(28));
    LinerGradientButton::Options open;
    open.onTap = [] {
        // The address is looked up at the tap and not when the page is built, so one that became
        // known in between is used. With none known, the tap does nothing.
        const std::optional<QString> web = OVReqUtils::firstWeb();
        if (!web) return;
        // Strict parsing rejects a malformed address, such as one with a space in it, instead of
        // repairing it. An empty or rejected address is invalid and nothing is opened.
        const QUrl url(*web, QUrl::StrictMode);
        if (url.isValid()) UrlOpener::openOrCopy(url);
    };
    auto *button = new LinerGradientButton(s.open_website(), open, this);
    button->setObjectName(QStringLiteral("ipBanOpenWebsite"));
    column->addWidget(button);
    column->addStretch(1);
}

void IpBanPage::paintEvent(QPaintEvent *) { fillBackground(this); }

}  // namespace ov

#include "moc_ov_privacy_policy_page.cpp"
