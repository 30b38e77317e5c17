/*
 * Builds a static help page from translated texts. The registration ties the route to a factory,
 * the page's constructor hands build to its base class as the builder, and build puts a title bar
 * above five sections made by the local section function. The page keeps no state of its own:
 * texts, colours and sizes are looked up during each build, so a rebuilt page follows the language
 * and theme of that moment.
 */
#include "orvane/pages/account_setting/subpage/vpn_setting_help/vpn_setting_help_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

// A namespace-scope object, so the route is registered during static initialization, without a
// call from elsewhere. The factory makes a new page each time and leaves its ownership to the
// caller.
const PageRegistration vpnSettingHelpRegistration(QStringLiteral("/vpnsettinghelp"),
                                                  [] { return new VPNSettingHelpPage; });

// Returns a box without a parent; whoever places it in a layout takes it over. The index serves
// only the object name, so 2 gives "helpSection_2", and does not show on screen.
QWidget *section(int index, const QString &title, const QString &description) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("helpSection_%1").arg(index));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(du(8));
    auto *heading = settingsSectionTitle(title, QStringLiteral("helpTitle"));
    column->addWidget(heading);
    // The content card colour: the plain background one vanishes into the dark page.
    auto *card = new RoundedCard(du(12), contentCardColour());
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(du(16), du(14), du(16), du(14));
    auto *text = new PlainLabel(description);
    text->setObjectName(QStringLiteral("helpDescription"));
    // The descriptions are whole paragraphs; without wrapping, the label would ask for the width
    // of its longest line.
    text->setWordWrap(true);
    text->setFont(OVTextStyle{{}, double(sp(13)), 400, {}, {}}.font(text->font()));
    // The strong secondary text: the faint grey reads too weakly on the dark card.
    setTextColour(text, tokens.color_text_9());
    inside->addWidget(text);
    column->addWidget(card);
    return box;
}

}  // namespace

VPNSettingHelpPage::VPNSettingHelpPage(QWidget *parent) : SettingsPageView(parent) {
    setObjectName(QStringLiteral("vpnSettingHelpPage"));
    // A plain function pointer is enough because build is static and needs nothing from the page
    // object.
    setBuilder(&VPNSettingHelpPage::build);
}

QWidget *VPNSettingHelpPage::build() {
    const S &s = S::current();
    return settingsContent(
        settingsTitleBar(s.advanced_settings_help()),
        {section(1, s.vpn_setting_help_local_dns_title(), s.vpn_setting_help_local_dns_desc()),
         section(2, s.vpn_setting_help_remote_dns_title(), s.vpn_setting_help_remote_dns_desc()),
         section(3, s.vpn_setting_help_netprotocal_title(), s.vpn_setting_help_netprotocal_desc()),
         section(4, s.vpn_setting_help_direct_domain_title(), s.vpn_setting_help_direct_domain_desc()),
         section(5, s.vpn_setting_help_direct_app_title(), s.vpn_setting_help_direct_app_desc())});
}

}  // namespace ov

#include "moc_vpn_setting_help_page.cpp"
