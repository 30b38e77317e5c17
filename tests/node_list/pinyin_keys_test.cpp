#include <gtest/gtest.h>

#include "orvane/pages/node_list/pinyin_keys.h"

using ov::PinyinKeys;

TEST(PinyinKeys, FirstSyllableReadsPlaceNamesByTheirOwnReading) {
    struct Case {
        const char *text;
        const char *key;
    } cases[] = {
        {"", ""},
        {"重庆", "chong"},       // not "zhong"
        {"长沙", "chang"},       // not "zhang"
        {"長沙", "chang"},       // traditional
        {"厦门", "xia"},         // not "sha"
        {"重要", "zhong"},       // the character alone keeps its first reading
        {"绿岛", "lv"},          // "ü" as "v"
        {"東京", "dong"},
        {"香港 HK", "xiang"},
        {"Tokyo", "T"},          // a Latin name: its first letter only
        {"tokyo", "t"},
        {"1 香港", "1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PinyinKeys::firstSyllable(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
    }
}

TEST(PinyinKeys, ShortPinyinTakesInitialsOfChineseRunsAndKeepsTheRest) {
    struct Case {
        const char *text;
        const char *key;
    } cases[] = {
        {"", ""},
        {"东京 2", "dj 2"},
        {"重庆A", "cqA"},
        {"厦门-長沙", "xm-cs"},
        {"吕梁", "ll"},
        {"Tokyo 2", "Tokyo 2"},
        {"洛杉矶IPLC", "lsjIPLC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PinyinKeys::shortPinyin(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
    }
}

TEST(PinyinKeys, KeysCompareByCodeUnitsCapitalsFirst) {
    // "T" (Tokyo) before "b" (北京): capital Latin letters sort before small ones.
    EXPECT_LT(PinyinKeys::firstSyllable(QStringLiteral("Tokyo")), PinyinKeys::firstSyllable(QString::fromUtf8("北京")));
    EXPECT_LT(PinyinKeys::firstSyllable(QString::fromUtf8("德国")), PinyinKeys::firstSyllable(QString::fromUtf8("美国")));
}
