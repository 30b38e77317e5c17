/*
 * Covers the functions that turn a Locale into a catalogue name and back. A locale is joined into
 * a name, the name is brought to one spelling, and resolution then tries it and shorter forms
 * against a predicate that says which catalogues exist. The tests pass in all their inputs and
 * load no catalogue.
 */
#include <QStringList>

#include <gtest/gtest.h>

#include "orvane/generated/locale_names.h"

using namespace ov;
using namespace ov::l10n;

namespace {

struct NameCase {
    Locale locale;
    QString name;
};

TEST(LocaleNames, MessageLocaleNameJoinsPresentParts) {
    // A missing country and an empty one are different: zh with Hant and no country gives zh_Hant,
    // while the same with an empty country gives zh. The last row replaces iw, the old code for
    // Hebrew, with he.
    const NameCase cases[] = {
        {{"en", std::nullopt, std::nullopt}, "en"},
        {{"en", std::nullopt, QString("")}, "en"},
        {{"zh", QString("Hant"), QString("")}, "zh"},  // an empty country drops the script too
        {{"zh", std::nullopt, QString("CN")}, "zh_CN"},
        {{"zh", QString("Hant"), QString("HK")}, "zh_Hant_HK"},
        {{"zh", QString("Hant"), std::nullopt}, "zh_Hant"},
        {{"zh", std::nullopt, QString("Hant")}, "zh_Hant"},  // the two-part tag "zh-Hant"
        {{"iw", std::nullopt, QString("IL")}, "he_IL"},
    };
    for (const NameCase &c : cases) EXPECT_EQ(messageLocaleName(c.locale), c.name) << c.name.toStdString();
}

TEST(LocaleNames, CanonicalFormUppercasesShortRegionsOnly) {
    // A hyphen becomes an underscore and a two-letter region goes to capitals, but a four-letter
    // script stays as it is: capitalising whatever follows the separator would turn zh_Hant into
    // zh_HANT.
    const std::pair<QString, QString> cases[] = {
        {"zh-cn", "zh_CN"}, {"en_us", "en_US"}, {"zh_Hant_HK", "zh_Hant_HK"}, {"en", "en"},
        {"zh_Hant", "zh_Hant"}, {"fil_PH", "fil_PH"}, {"es_419", "es_419"},
    };
    for (const auto &[name, canonical] : cases) EXPECT_EQ(canonicalizedLocale(name), canonical) << name.toStdString();
}

TEST(LocaleNames, ResolutionTriesNameCanonicalRegionThenLanguage) {
    const QStringList registry{"de", "en", "zh_CN", "zh_Hant_HK"};
    auto resolve = [&](const QString &name) {
        return resolveLocaleName(name, [&](const QString &n) { return registry.contains(n); }).value_or("<none>");
    };
    EXPECT_EQ(resolve("en_US"), "en");
    EXPECT_EQ(resolve("zh_Hans_CN"), "zh_CN");
    EXPECT_EQ(resolve("zh-cn"), "zh_CN");
    EXPECT_EQ(resolve("zh_Hant_HK"), "zh_Hant_HK");
    // Dropping the script gives zh_TW and dropping the region gives zh, and neither is registered.
    // Another Chinese catalogue is not taken in their place.
    EXPECT_EQ(resolve("zh_Hant_TW"), "<none>");
    EXPECT_EQ(resolve("zh"), "<none>");
    EXPECT_EQ(resolve("de_AT"), "de");
    EXPECT_EQ(resolve("pt_BR"), "<none>");
    EXPECT_EQ(resolve("EN"), "en");
}

TEST(LocaleNames, LocaleFromCatalogueName) {
    EXPECT_EQ(localeFromName(u"en"), (Locale{"en", std::nullopt, std::nullopt}));
    // With two parts the second is the country; a script is read only from the middle of three.
    EXPECT_EQ(localeFromName(u"zh_CN"), (Locale{"zh", std::nullopt, QString("CN")}));
    EXPECT_EQ(localeFromName(u"zh_Hant_HK"), (Locale{"zh", QString("Hant"), QString("HK")}));
}

}  // namespace
