#include <gtest/gtest.h>

#include <QStringList>

#include <unicode/translit.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "orvane/pages/node_list/pinyin_keys.h"

using ov::PinyinKeys;

namespace {

// The syllables of `text` as ICU's transliterators made by ID read it.
QStringList icuSyllables(const QString &text) {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> hanLatin(
        icu::Transliterator::createInstance(icu::UnicodeString(u"Hant-Hans; Han-Latin"), UTRANS_FORWARD, error));
    std::unique_ptr<icu::Transliterator> toAscii(icu::Transliterator::createInstance(icu::UnicodeString(u"Latin-ASCII"), UTRANS_FORWARD, error));
    if (U_FAILURE(error)) return {};
    icu::UnicodeString reading(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    hanLatin->transliterate(reading);
    QString latin(reinterpret_cast<const QChar *>(reading.getBuffer()), reading.length());
    for (QChar u : {QChar(0x00FC), QChar(0x01D6), QChar(0x01D8), QChar(0x01DA), QChar(0x01DC)}) latin.replace(u, u'v');
    reading = icu::UnicodeString(reinterpret_cast<const UChar *>(latin.utf16()), int32_t(latin.size()));
    toAscii->transliterate(reading);
    return QString(reinterpret_cast<const QChar *>(reading.getBuffer()), reading.length()).toLower().split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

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

TEST(PinyinKeys, KeptKeysNeverMixTextsOrKinds) {
    // A character met alone before the place name it begins, and after it; both kinds of key
    // asked of the same text; each answer twice, the second from what was kept.
    struct Case {
        const char *text;
        const char *first;
        const char *shortKey;
    } cases[] = {
        {"重", "zhong", "z"},   {"重庆", "chong", "cq"}, {"重", "zhong", "z"},
        {"重庆A", "chong", "cqA"}, {"长", "zhang", "z"}, {"长沙", "chang", "cs"},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(PinyinKeys::shortPinyin(text), QString::fromUtf8(c.shortKey)) << c.text << " pass " << pass;
            EXPECT_EQ(PinyinKeys::firstSyllable(text), QString::fromUtf8(c.first)) << c.text << " pass " << pass;
        }
    }
}

TEST(PinyinKeys, WorkerThreadsReadTheSameKeysAtOnce) {
    const QStringList texts = {QString::fromUtf8("厦门 3"), QString::fromUtf8("東京"), QString::fromUtf8("洛杉矶IPLC"),
                               QString::fromUtf8("绿岛"), QStringLiteral("Tokyo")};
    QStringList expected;
    for (const QString &text : texts) expected << PinyinKeys::firstSyllable(text) + u'|' + PinyinKeys::shortPinyin(text);
    std::vector<std::thread> workers;
    std::vector<int> wrong(4, 0);
    for (std::size_t w = 0; w < wrong.size(); ++w) {
        workers.emplace_back([&texts, &expected, &wrong, w] {
            for (int round = 0; round < 50; ++round) {
                // A text no one asked before, so that the workers also add keys together.
                const QString number = QString::number(round * 10 + int(w));
                if (PinyinKeys::shortPinyin(QString::fromUtf8("新") + number) != u'x' + number) ++wrong[w];
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    if (PinyinKeys::firstSyllable(texts[i]) + u'|' + PinyinKeys::shortPinyin(texts[i]) != expected[i]) ++wrong[w];
                }
            }
        });
    }
    for (std::thread &worker : workers) worker.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(PinyinKeys, ReadsAsIcusOwnTransliteratorsBeforeAndAfterTheRulesAreLetGo) {
    // Traditional and simplified, a "ü", a rare character; texts no other test asked, so that each
    // is read by the rules rather than found kept. Between the halves the rules are let go.
    const QStringList texts = {QString::fromUtf8("臺"), QString::fromUtf8("灣"), QString::fromUtf8("女"),
                               QString::fromUtf8("鬱"), QString::fromUtf8("濟"), QString::fromUtf8("鑫"),
                               QString::fromUtf8("峽"), QString::fromUtf8("侶")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i == texts.size() / 2) PinyinKeys::letGo();
        const QString expected = icuSyllables(texts[i]).value(0);
        ASSERT_FALSE(expected.isEmpty()) << texts[i].toStdString();
        EXPECT_EQ(PinyinKeys::firstSyllable(texts[i]), expected) << texts[i].toStdString();
    }
}

TEST(PinyinKeys, LettingTheRulesGoWhileWorkersReadKeepsTheirKeys) {
    // Pairs of characters no one asked before: each is read by the rules, made again when let go.
    const QString characters = QString::fromUtf8("山水木火土石田米花草鱼鸟马牛羊虎龙云雨风");
    QStringList pairs;
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        pairs << QString(characters.at(i % 20)) + characters.at(i / 20);
        QString initials;
        for (const QString &syllable : icuSyllables(pairs.last())) initials += syllable.left(1);
        expected << initials;
    }
    std::atomic<bool> reading{true};
    std::thread lettingGo([&reading] {
        while (reading) PinyinKeys::letGo();
    });
    std::vector<std::thread> workers;
    std::vector<int> wrong(3, 0);
    for (std::size_t w = 0; w < wrong.size(); ++w) {
        workers.emplace_back([&pairs, &expected, &wrong, w] {
            for (int round = 0; round < 20; ++round) {
                const int i = round * 3 + int(w);
                if (expected[i].size() != 2 || PinyinKeys::shortPinyin(pairs[i] + u'!') != expected[i] + u'!') ++wrong[w];
            }
        });
    }
    for (std::thread &worker : workers) worker.join();
    reading = false;
    lettingGo.join();
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
}
