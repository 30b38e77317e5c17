#pragma once

#include <QString>

#include <chrono>

namespace ov {

// Sort keys of node names: Chinese (traditional or simplified) read as lower-case toneless
// pinyin with "ü" as "v". Keys compare by UTF-16 code units (QString::compare, case-sensitive).
// Keys are computed once per distinct text and kept. Any thread.
class PinyinKeys {
public:
    // How long ICU's compiled rules stay after their last use (when the application runs): the
    // kept keys serve the same names without them.
    static constexpr std::chrono::milliseconds kKeptIdle{2000};

    // Makes the reader now, so that the first grouping does not wait for ICU to compile its
    // rules; for a worker thread once the start is over.
    static void prepare();
    // Lets the compiled rules go now; the next new Chinese text makes them again. Runs on a
    // worker once they have been idle kKeptIdle.
    static void letGo();
    // The first syllable: for a Chinese first character its reading (a place name it begins
    // with decides a polyphonic one), for any other first character that character.
    static QString firstSyllable(const QString &text);
    // Each run of Chinese characters as the initials of its syllables; everything else as is.
    static QString shortPinyin(const QString &text);
};

}  // namespace ov
