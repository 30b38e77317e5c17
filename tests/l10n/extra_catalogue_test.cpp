/*
 * Checks a program whose registry holds just two catalogues, de and en. The tests follow a locale
 * from registration, through S::load, to the texts S returns, including the English ones that fill
 * German gaps. The current locale is shared by the program, so the tests that read texts load
 * their own locale first.
 */
#include <gtest/gtest.h>

#include "orvane/generated/app_localization_delegate.h"
#include "orvane/generated/message_catalogues.h"
#include "orvane/generated/s.h"

using namespace ov;

namespace {

TEST(ExtraCatalogue, RegisteredBeforeEnglishInRegistryOrder) {
    const auto catalogues = l10n::messageCatalogues();
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(catalogues.size(), 2u);
    EXPECT_EQ(QStringView(catalogues[0].name), u"de");
    EXPECT_EQ(QStringView(catalogues[1].name), u"en");

    const QList<Locale> supported = AppLocalizationDelegate::supportedLocales();
    ASSERT_EQ(supported.size(), 2);
    // The supported list starts with English although the registry starts with German, so the two
    // orders must not be taken for one another.
    EXPECT_EQ(supported[0].languageCode, "en");
    EXPECT_EQ(supported[1].languageCode, "de");
    EXPECT_TRUE(AppLocalizationDelegate::isSupported({"de", std::nullopt, QString("CH")}));
}

TEST(ExtraCatalogue, ShowsItsTextsAndEnglishForWhatItLacks) {
    S::load({"de", std::nullopt, std::nullopt});
    const S &s = S::current();
    EXPECT_EQ(S::currentLocaleName(), "de");
    EXPECT_EQ(s.home_connect(), "ZUM VERBINDEN TIPPPEN");
    EXPECT_EQ(s.locale(), "de-DE");
    EXPECT_EQ(s.no_more_data(), "No More Data");
    EXPECT_EQ(s.shareExclusive(), QString::fromUtf8("Kostenloses Premium\u200B"));
    EXPECT_EQ(s.domain_del(12), QString::fromUtf8("12 Elemente löschen"));
    // The plain ASCII colon shows that this text is the German one, as the English row uses the
    // full-width colon.
    EXPECT_EQ(s.mineId("10086"), "ID: 10086");
    EXPECT_EQ(s.domain_del_dec(3), "Are you sure to delete 3 domains?");  // English builder, German locale
    // Zero shows the same word as one, although the CLDR rules for English and German put 0 in the
    // "other" category.
    EXPECT_EQ(s.hours(0), "hour");
    EXPECT_EQ(s.hours(1), "hour");
    EXPECT_EQ(s.hours(2), "hours");
    EXPECT_EQ(s.peoples(5), "ppl");
}

TEST(ExtraCatalogue, RegionalLocaleFindsTheLanguage) {
    S::load({"de", std::nullopt, QString("AT")});
    // The name keeps the region that was asked for, even though the texts come from the plain de
    // catalogue.
    EXPECT_EQ(S::currentLocaleName(), "de_AT");
    EXPECT_EQ(S::current().home_connected(), "VERBUNDEN");
    S::load({"zh", std::nullopt, QString("CN")});  // not compiled into this program
    EXPECT_EQ(S::current().home_connected(), "CONNECTED");
}

}  // namespace
