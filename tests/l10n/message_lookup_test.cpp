/*
 * Exercises CompositeMessageLookup directly, then S and the localization delegate as callers use
 * them. The lookup tests build their own instances, so they start with nothing loaded and can
 * check what one load registers. The S tests share one current locale and therefore load English,
 * or the locale under test, before reading. Across both, the name of the requested locale is kept
 * apart from the catalogue that answers for it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "orvane/generated/app_localization_delegate.h"
#include "orvane/generated/composite_message_lookup.h"
#include "orvane/generated/message_keys.h"
#include "orvane/generated/s.h"

using namespace ov;
using namespace ov::l10n;

namespace {

Locale locale(const QString &language, std::optional<QString> script = std::nullopt,
              std::optional<QString> country = std::nullopt) {
    return Locale{language, std::move(script), std::move(country)};
}

// Returns the name of the catalogue in use, which may be shorter than currentLocaleName(): after
// loading en_US it is "en". A null catalogue means that the texts come from the English fallback.
QString catalogueName(CompositeMessageLookup &lookup) {
    const MessageLookup *catalogue = lookup.currentCatalogue();
    return catalogue ? catalogue->localeName() : QStringLiteral("<none>");
}

// A lookup is usable before any load: it already reports a locale name and gives texts and
// plurals, although it has no current catalogue.
TEST(MessageLookup, BeforeTheFirstLoadEnglishUnderEnUS) {
    CompositeMessageLookup lookup;
    EXPECT_EQ(lookup.currentLocaleName(), "en_US");
    EXPECT_EQ(lookup.currentCatalogue(), nullptr);
    EXPECT_EQ(lookup.text(MessageKey::home_connect), "TAP TO CONNECT");
    EXPECT_EQ(lookup.plural(MessageKey::hours, 2), "hours");
}

TEST(MessageLookup, LoadNamesTheLocaleCanonicallyAndResolvesItsCatalogue) {
    struct Case {
        Locale locale;
        QString currentName;
        QString catalogue;
    };
    // The lower-case "us" row shows that the name is put into canonical form, not just joined. For
    // pt_BR the name is kept although no catalogue matches, and the text check in the loop then
    // passes through the English fallback.
    const Case cases[] = {
        {locale("en"), "en", "en"},
        {locale("en", std::nullopt, QString("")), "en", "en"},
        {locale("en", std::nullopt, QString("US")), "en_US", "en"},
        {locale("en", std::nullopt, QString("us")), "en_US", "en"},
        {locale("pt", std::nullopt, QString("BR")), "pt_BR", "<none>"},
    };
    for (const Case &c : cases) {
        // A new lookup for each case, so that a catalogue registered by an earlier row cannot
        // answer for a later one.
        CompositeMessageLookup lookup;
        lookup.load(c.locale);
        EXPECT_EQ(lookup.currentLocaleName(), c.currentName);
        EXPECT_EQ(catalogueName(lookup), c.catalogue) << c.currentName.toStdString();
        EXPECT_EQ(lookup.text(MessageKey::common_ok), "OK");
    }
}

TEST(MessageLookup, LoadingTwiceRegistersOnce) {
    CompositeMessageLookup lookup;
    lookup.load(locale("en", std::nullopt, QString("US")));
    lookup.load(locale("en", std::nullopt, QString("US")));
    // Registration goes by the resolved name, so en_US is listed as "en", and the second load
    // finds it there instead of adding it again.
    EXPECT_EQ(lookup.registeredLocaleNames(), QStringList{"en"});
    EXPECT_EQ(lookup.currentLocaleName(), "en_US");
}

TEST(MessageLookup, UnknownLocaleRegistersNothing) {
    CompositeMessageLookup lookup;
    // The result tells whether a catalogue was found. A failed call must leave the list empty and
    // must not stop the later en_GB call from registering "en".
    EXPECT_FALSE(lookup.initializeMessages("pt_BR"));
    EXPECT_TRUE(lookup.registeredLocaleNames().isEmpty());
    EXPECT_TRUE(lookup.initializeMessages("en_GB"));
    EXPECT_EQ(lookup.registeredLocaleNames(), QStringList{"en"});
}

TEST(MessageLookup, EnglishPluralsUseTheCurrentLocalesRule) {
    CompositeMessageLookup lookup;
    lookup.load(locale("en"));
    // Zero shows the singular although the English rule alone would put it in "other", while 1.5
    // and 21 take the plural. 1 and 1.0 are the same double, so a whole number needs no special
    // type.
    const std::pair<double, QString> english[] = {{0, "hour"}, {1, "hour"}, {1.0, "hour"}, {2, "hours"},
                                                  {21, "hours"}, {24, "hours"}, {1.5, "hours"}};
    for (const auto &[count, text] : english) EXPECT_EQ(lookup.plural(MessageKey::hours, count), text) << count;
    for (double count : {0.0, 1.0, 2.0, 7.0}) EXPECT_EQ(lookup.plural(MessageKey::peoples, count), "ppl");

    // No Ukrainian catalogue is compiled in: the English forms are chosen by the Ukrainian rule.
    lookup.load(locale("uk"));
    // In Ukrainian a count is "one" when it ends in 1 but not in 11. 21 therefore picks "hour",
    // where the English rule above gave "hours" for the same count.
    EXPECT_EQ(lookup.plural(MessageKey::hours, 21), "hour");
    EXPECT_EQ(lookup.plural(MessageKey::hours, 2), "hours");  // "few": no few form, so other
    EXPECT_EQ(lookup.plural(MessageKey::hours, 5), "hours");  // "many": no many form, so other
}

TEST(S, BuildersPutTheArgumentInPlace) {
    S::load(locale("en"));
    const S &s = S::current();
    EXPECT_EQ(s.domain_del(0), "Delete 0 items");
    EXPECT_EQ(s.domain_del_dec(3), "Are you sure to delete 3 domains?");
    // Numbers go in as plain digits, with no thousands separators.
    EXPECT_EQ(s.ip_del_dec(1234567), "Are you sure to delete 1234567 IPs?");
    EXPECT_EQ(s.domain_del(-3), "Delete -3 items");
    // The smallest qint64 has no positive counterpart, so a conversion that negated the number
    // before writing its digits would overflow here.
    EXPECT_EQ(s.domain_del(std::numeric_limits<qint64>::min()), "Delete -9223372036854775808 items");
    EXPECT_EQ(s.domain_del(std::numeric_limits<qint64>::max()), "Delete 9223372036854775807 items");
    EXPECT_EQ(s.home_connecting_limit("5"),
              "You have reached the maximum device limit for your VPN account 5 devices).To continue using, "
              "please deactivate one device.");
    EXPECT_EQ(s.mineEmail(""), "Email: ");
    // The colon is the full-width U+FF1A, written as an escape because it is easily confused with
    // the ASCII one in source.
    EXPECT_EQ(s.mineId(""), QString::fromUtf8("ID\uFF1A"));
    EXPECT_EQ(s.mineId("10086"), QString::fromUtf8("ID\uFF1A10086"));
    EXPECT_EQ(s.shareInputInvitationCode_after("bob"), "Inviter:bob");
    EXPECT_EQ(s.hours(1), "hour");
    EXPECT_EQ(s.hours(2), "hours");
}

TEST(S, EnglishTextsByteForByte) {
    S::load(locale("en"));
    const S &s = S::current();
    EXPECT_EQ(s.home_connect(), "TAP TO CONNECT");
    EXPECT_EQ(s.home_connected(), "CONNECTED");
    EXPECT_EQ(s.home_connecting(), "CONNECTING...");
    EXPECT_EQ(s.home_disconnecting(), "DISCONNECTING...");
    EXPECT_EQ(s.locale(), "en-US");
    EXPECT_EQ(s.mdmerror(), QString::fromUtf8("This device is managed by an organization\u2019s MDM. VPN is disabled. "
                                              "Please contact your administrator for help"));
    // The trailing space here and the leading one in the next text separate the words from the
    // device count that is placed between them, so trimming either row would join a word to the
    // number.
    EXPECT_EQ(s.device_management_subtitle1(), "Current account supports ");
    EXPECT_EQ(s.device_management_subtitle2(), " devices to connerct simultaneously ");
    EXPECT_EQ(s.alert_admin_rights(),
              "Corvantis VPN needs to install a helper tool with administrator privileges, otherwise Corvantis VPN "
              "won't be able to configure system proxy.After installation, please keep the service enabled in "
              "\"System Settings\"->\"General\"->\"Login Items\"->\"Allow in the Background\". If this prompt pops "
              "up multiple times, please restart your computer and try again.");
    EXPECT_EQ(s.account_settting_page_delete_account_warn(),
              "Deleting your account will result in the loss of all data and content associated with this account, "
              "including personal information and your activity history.\nYou will not be able to recover a deleted "
              "account. This is an irreversible action.");
    EXPECT_TRUE(s.vpn_setting_help_local_dns_desc().startsWith(QString::fromUtf8("\u2981 Description: ")));
    EXPECT_TRUE(s.option_get_help_hint().endsWith("faq"));
    // The accessor ends in an underscore because "or" is a reserved operator spelling in C++ and
    // cannot be a method name.
    EXPECT_EQ(s.or_(), "or");
    EXPECT_EQ(s.community_channel_(), "Official channel");
}

// Compares the addresses of the characters, not the texts. Two calls through different S objects
// must point at the same storage, so a change that builds a new string on each call would fail
// here even though the text stays equal. constData() is used because it never detaches.
TEST(S, FixedTextsShareTheCompiledInCharacters) {
    S::load(locale("en"));
    const QString a = S::current().common_ok();
    const QString b = S().common_ok();
    EXPECT_EQ(a.constData(), b.constData());
}

TEST(S, CurrentLocaleNameFollowsTheLastLoad) {
    // The longer name is loaded first, so that a region left over from the previous load would
    // show in the second check.
    S::load(locale("en", std::nullopt, QString("US")));
    EXPECT_EQ(S::currentLocaleName(), "en_US");
    S::load(locale("en"));
    EXPECT_EQ(S::currentLocaleName(), "en");
}

TEST(AppLocalizationDelegate, SupportsByLanguageCodeOnly) {
    const QList<Locale> supported = AppLocalizationDelegate::supportedLocales();
    EXPECT_EQ(supported.first(), locale("en"));
    EXPECT_TRUE(supported.contains(locale("zh", std::nullopt, QString("CN"))));
    EXPECT_TRUE(supported.contains(locale("zh", QString("Hant"), QString("HK"))));
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(locale("en", std::nullopt, QString("GB"))));
    // Support means only that the language is known. zh_TW is accepted here, yet no catalogue
    // resolves for it and its texts are shown in English.
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(locale("zh", std::nullopt, QString("TW"))));
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(locale("pt")));
}

}  // namespace
