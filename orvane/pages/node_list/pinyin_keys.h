#pragma once

#include <QString>

namespace ov {

// Sort keys of node names: Chinese (traditional or simplified) read as lower-case toneless
// pinyin with "ü" as "v". Keys compare by UTF-16 code units (QString::compare, case-sensitive).
// Keys are computed once per distinct text and kept. Any thread.
class PinyinKeys {
public:
    // Makes the reader now, so that the first grouping does not wait for ICU to compile its
    // rules; for a worker thread once the start is over.
    static void prepare();
    // The first syllable: for a Chinese first character its reading (a place name it begins
    // with decides a polyphonic one), for any other first character that character.
    static QString firstSyllable(const QString &text);
    // Each run of Chinese characters as the initials of its syllables; everything else as is.
    static QString shortPinyin(const QString &text);
};

}  // namespace ov
