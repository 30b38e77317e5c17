#include "orvane/pages/node_list/pinyin_keys.h"

#include <QStringList>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

namespace ov {

namespace {

// Place names whose first characters ICU reads with another of their readings.
struct PlaceName {
    const char16_t *name;
    const char *reading;
};
constexpr PlaceName kPlaceNames[] = {
    {u"重庆", "chong qing"}, {u"長沙", "chang sha"}, {u"长沙", "chang sha"}, {u"长春", "chang chun"},
    {u"長春", "chang chun"}, {u"长治", "chang zhi"}, {u"长滩", "chang tan"}, {u"长崎", "chang qi"},
    {u"厦门", "xia men"},    {u"廈門", "xia men"},   {u"蚌埠", "beng bu"},    {u"六安", "lu an"},
    {u"乐山", "le shan"},    {u"樂山", "le shan"},   {u"丽水", "li shui"},    {u"麗水", "li shui"},
    {u"朝阳", "chao yang"},  {u"曾母", "zeng mu"},
};

bool isHan(char32_t c) {
    UErrorCode error = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &error) == USCRIPT_HAN && U_SUCCESS(error);
}

icu::Transliterator *transliterator(const char *id) {
    UErrorCode error = U_ZERO_ERROR;
    return icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, error);
}

// One per thread: a transliterator is not safe to share.
struct Readers {
    std::unique_ptr<icu::Transliterator> hanLatin{transliterator("Hant-Hans; Han-Latin")};
    std::unique_ptr<icu::Transliterator> toAscii{transliterator("Latin-ASCII")};
};

Readers &readers() {
    thread_local Readers r;
    return r;
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// The syllables of a run of Chinese characters, one per character.
QStringList syllablesOf(const QString &run) {
    QStringList syllables;
    qsizetype at = 0;
    while (at < run.size()) {
        const PlaceName *known = nullptr;
        for (const PlaceName &place : kPlaceNames) {
            if (QStringView(run).mid(at).startsWith(QStringView(place.name))) {
                known = &place;
                break;
            }
        }
        if (known) {
            syllables << QString::fromLatin1(known->reading).split(u' ');
            at += QStringView(known->name).size();
            continue;
        }
        // The rest of the run up to the next known name, read as a whole so ICU's own words count.
        qsizetype end = at + 1;
        for (; end < run.size(); ++end) {
            bool startsKnown = false;
            for (const PlaceName &place : kPlaceNames) startsKnown |= QStringView(run).mid(end).startsWith(QStringView(place.name));
            if (startsKnown) break;
        }
        Readers &r = readers();
        icu::UnicodeString text = toIcu(run.mid(at, end - at));
        if (r.hanLatin) r.hanLatin->transliterate(text);
        QString latin = fromIcu(text);
        // "ü" in any tone becomes "v" before the marks go.
        for (QChar u : {QChar(0x00FC), QChar(0x01D6), QChar(0x01D8), QChar(0x01DA), QChar(0x01DC)}) latin.replace(u, u'v');
        text = toIcu(latin);
        if (r.toAscii) r.toAscii->transliterate(text);
        syllables << fromIcu(text).toLower().split(u' ', Qt::SkipEmptyParts);
        at = end;
    }
    return syllables;
}

}  // namespace

QString PinyinKeys::firstSyllable(const QString &text) {
    if (text.isEmpty()) return {};
    // The leading run of Chinese characters, so that a place name it begins with is known.
    QString run;
    for (char32_t c : text.toUcs4()) {
        if (!isHan(c)) break;
        run += QString::fromUcs4(&c, 1);
    }
    if (run.isEmpty()) return text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    const QStringList syllables = syllablesOf(run);
    return syllables.isEmpty() ? run : syllables.first();
}

QString PinyinKeys::shortPinyin(const QString &text) {
    QString key;
    key.reserve(text.size());
    QString run;
    auto flush = [&] {
        if (run.isEmpty()) return;
        for (const QString &syllable : syllablesOf(run)) key += syllable.left(1);
        run.clear();
    };
    for (char32_t c : text.toUcs4()) {
        if (isHan(c)) {
            run += QString::fromUcs4(&c, 1);
        } else {
            flush();
            key += QString::fromUcs4(&c, 1);
        }
    }
    flush();
    return key;
}

}  // namespace ov
