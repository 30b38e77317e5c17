#pragma once

#include <QString>

namespace ov {

// Sort keys of node names: Chinese (traditional or simplified) read as lower-case toneless
// pinyin with "ü" as "v". Keys compare by UTF-16 code units (QString::compare, case-sensitive).
// Any thread.
class PinyinKeys {
public:
    // The first syllable: for a Chinese first character its reading (a place name it begins
    // with decides a polyphonic one), for any other first character that character.
    static QString firstSyllable(const QString &text);
    // Each run of Chinese characters as the initials of its syllables; everything else as is.
    static QString shortPinyin(const QString &text);
};

}  // namespace ov
