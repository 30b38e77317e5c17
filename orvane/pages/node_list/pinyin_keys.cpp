#include "orvane/pages/node_list/pinyin_keys.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <unicode/localpointer.h>
#include <unicode/translit.h>
#include <unicode/udata.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>
#include <unicode/uscript.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "engine/clock.h"
#include "engine/heap_trim.h"
#include "engine/threads.h"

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

// ICU's rules for a transliterator of its own data, with their direction, aliases followed; empty
// when they are not there.
struct Rules {
    icu::UnicodeString text;
    UTransDirection direction = UTRANS_FORWARD;
};

Rules rulesOf(const char *id) {
    UErrorCode error = U_ZERO_ERROR;
    icu::LocalUResourceBundlePointer root(ures_openDirect(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "translit", "root", &error));
    icu::LocalUResourceBundlePointer ids(ures_getByKey(root.getAlias(), "RuleBasedTransliteratorIDs", nullptr, &error));
    std::string name = id;
    for (int hop = 0; hop < 4 && U_SUCCESS(error); ++hop) {
        icu::LocalUResourceBundlePointer entry(ures_getByKey(ids.getAlias(), name.c_str(), nullptr, &error));
        icu::LocalUResourceBundlePointer kind(ures_getByIndex(entry.getAlias(), 0, nullptr, &error));
        if (U_FAILURE(error)) break;
        int32_t length = 0;
        if (std::strcmp(ures_getKey(kind.getAlias()), "alias") == 0) {
            const UChar *alias = ures_getString(kind.getAlias(), &length, &error);
            name.clear();
            if (U_SUCCESS(error)) icu::UnicodeString(alias, length).toUTF8String(name);
            continue;
        }
        const UChar *rules = ures_getStringByKey(kind.getAlias(), "resource", &length, &error);
        if (U_FAILURE(error)) break;
        Rules found;
        found.text = icu::UnicodeString(rules, length);
        const UChar *direction = ures_getStringByKey(kind.getAlias(), "direction", &length, &error);
        if (U_SUCCESS(error) && icu::UnicodeString(direction, length) == icu::UnicodeString(u"REVERSE"))
            found.direction = UTRANS_REVERSE;
        return found;
    }
    return {};
}

// Made from ICU's rules rather than by ID: ICU keeps what it compiles for an ID for the life of
// the process (4 MB for these), while what is compiled from rules belongs to the transliterator.
std::unique_ptr<icu::Transliterator> transliterator(const char *id) {
    const Rules rules = rulesOf(id);
    if (rules.text.isEmpty()) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createFromRules(icu::UnicodeString::fromUTF8(id), rules.text, rules.direction, where, error));
    return U_SUCCESS(error) ? std::move(made) : nullptr;
}

// Entries each cache keeps before it starts afresh: node names are a few thousand at most.
constexpr qsizetype kMaxCached = 20000;

// Traditional characters read as simplified, then as pinyin with tone marks; marks to ASCII.
struct Transliterators {
    std::unique_ptr<icu::Transliterator> hantHans = transliterator("Hant-Hans");
    std::unique_ptr<icu::Transliterator> hanLatin = transliterator("Han-Latin");
    std::unique_ptr<icu::Transliterator> toAscii = transliterator("Latin-ASCII");
};

// One reader for the process. Making the transliterators compiles ICU's rules, a third of a
// second of a core, so they are made when the first Chinese characters are read or ahead of need
// by prepare(); names without any never make them. Keys are kept, so once a list is read the
// transliterators are let go a while after their last use and made again for new text. A
// transliterator is not safe to share, hence the lock, which also guards the caches.
struct Reader {
    std::mutex lock;
    // Guards making and letting go of `made`, which is only read under `lock` as well. Not
    // `lock` alone: readers of names without Chinese characters go on while prepare() makes.
    std::mutex making;
    std::unique_ptr<Transliterators> made;
    std::atomic<quint64> uses{0};
    std::atomic<bool> letGoArmed{false};

    Transliterators &make() {
        const std::lock_guard<std::mutex> locked(making);
        if (!made) made = std::make_unique<Transliterators>();
        return *made;
    }
    QHash<QString, QStringList> runs;  // syllables of each run of Chinese characters read
    QHash<QString, QString> firstSyllables;  // by text
    QHash<QString, QString> shortKeys;       // by text
};

Reader &reader() {
    static Reader r;
    return r;
}

void letGoIfIdle(quint64 usesWhenArmed);

// Asks for the transliterators to be let go once they have been idle a while: a timer of the
// clock on the UI thread, the letting go (thousands of ICU objects) on a worker. Any thread.
void armLetGo(Reader &r) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || r.letGoArmed.exchange(true)) return;
    engine::onMain(QPointer<QCoreApplication>(app), [uses = r.uses.load()](QCoreApplication *owner) {
        Clock::shared().schedule(PinyinKeys::kKeptIdle, owner, [uses] { letGoIfIdle(uses); });
    });
}

void used(Reader &r) {
    ++r.uses;
    armLetGo(r);
}

// UI thread. Used during the wait: they are kept for another whole wait.
void letGoIfIdle(quint64 usesWhenArmed) {
    Reader &r = reader();
    r.letGoArmed = false;
    if (r.uses != usesWhenArmed) return armLetGo(r);
    engine::housekeep(&PinyinKeys::letGo);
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
        Transliterators &reading = r.make();
        used(r);
        icu::UnicodeString text = toIcu(run.mid(at, end - at));
        if (reading.hantHans) reading.hantHans->transliterate(text);
        if (reading.hanLatin) reading.hanLatin->transliterate(text);
        QString latin = fromIcu(text);
        // "ü" in any tone becomes "v" before the marks go.
        for (QChar u : {QChar(0x00FC), QChar(0x01D6), QChar(0x01D8), QChar(0x01DA), QChar(0x01DC)}) latin.replace(u, u'v');
        text = toIcu(latin);
        if (reading.toAscii) reading.toAscii->transliterate(text);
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

void PinyinKeys::prepare() {
    Reader &r = reader();
    r.make();
    used(r);
}

void PinyinKeys::letGo() {
    Reader &r = reader();
    std::unique_ptr<Transliterators> going;
    {
        const std::lock_guard<std::mutex> locked(r.lock);
        const std::lock_guard<std::mutex> makingLocked(r.making);
        going = std::move(r.made);
    }
    if (!going) return;
    going.reset();
    // What the rules took lies freed in this thread's heap.
    engine::HeapTrim::request();
}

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
