#include "orvane/pages/node_list/pinyin_keys.h"

#include <QHash>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>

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

// Entries each cache keeps before it starts afresh: node names are a few thousand at most.
constexpr qsizetype kMaxCached = 20000;

// One reader for the process. Making the transliterators compiles ICU's rules, a third of a
// second of a core, so they are made once, when the first Chinese characters are read or ahead of
// need by prepare(); names without any never make them. A transliterator is not safe to share,
// hence the lock, which also guards the caches.
struct Reader {
    std::mutex lock;
    std::once_flag madeOnce;
    std::unique_ptr<icu::Transliterator> hanLatin;
    std::unique_ptr<icu::Transliterator> toAscii;
    // Not under `lock`: readers of names without Chinese characters go on meanwhile.
    void make() {
        std::call_once(madeOnce, [this] {
            hanLatin.reset(transliterator("Hant-Hans; Han-Latin"));
            toAscii.reset(transliterator("Latin-ASCII"));
        });
    }
    QHash<QString, QStringList> runs;  // syllables of each run of Chinese characters read
    QHash<QString, QString> firstSyllables;  // by text
    QHash<QString, QString> shortKeys;       // by text
};

Reader &reader() {
    static Reader r;
    return r;
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// The syllables of a run of Chinese characters, one per character. The caller holds r.lock.
QStringList readRun(Reader &r, const QString &run) {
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
        r.make();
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

// readRun once per distinct run: names share their characters far more than their whole texts.
QStringList syllablesOf(Reader &r, const QString &run) {
    auto found = r.runs.constFind(run);
    if (found != r.runs.constEnd()) return *found;
    if (r.runs.size() >= kMaxCached) r.runs.clear();
    const QStringList syllables = readRun(r, run);
    r.runs.insert(run, syllables);
    return syllables;
}

QString firstSyllableOf(Reader &r, const QString &text) {
    // The leading run of Chinese characters, so that a place name it begins with is known.
    QString run;
    for (char32_t c : text.toUcs4()) {
        if (!isHan(c)) break;
        run += QString::fromUcs4(&c, 1);
    }
    if (run.isEmpty()) return text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    const QStringList syllables = syllablesOf(r, run);
    return syllables.isEmpty() ? run : syllables.first();
}

QString shortPinyinOf(Reader &r, const QString &text) {
    QString key;
    key.reserve(text.size());
    QString run;
    auto flush = [&] {
        if (run.isEmpty()) return;
        for (const QString &syllable : syllablesOf(r, run)) key += syllable.left(1);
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

// A key computed once per distinct text.
QString cachedKey(Reader &r, QHash<QString, QString> &cache, const QString &text,
                  QString (*compute)(Reader &, const QString &)) {
    auto found = cache.constFind(text);
    if (found != cache.constEnd()) return *found;
    if (cache.size() >= kMaxCached) cache.clear();
    const QString key = compute(r, text);
    cache.insert(text, key);
    return key;
}

}  // namespace

void PinyinKeys::prepare() { reader().make(); }

QString PinyinKeys::firstSyllable(const QString &text) {
    if (text.isEmpty()) return {};
    Reader &r = reader();
    const std::lock_guard<std::mutex> locked(r.lock);
    return cachedKey(r, r.firstSyllables, text, firstSyllableOf);
}

QString PinyinKeys::shortPinyin(const QString &text) {
    Reader &r = reader();
    const std::lock_guard<std::mutex> locked(r.lock);
    return cachedKey(r, r.shortKeys, text, shortPinyinOf);
}

}  // namespace ov
