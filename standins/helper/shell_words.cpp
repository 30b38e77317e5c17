/*
 * Scans the line once, gathering the current word while inWord records that one has begun, and
 * gives up with nullopt at the first character a shell would treat specially. Quoted pieces join
 * the word around them, so a"b c"d becomes the single word ab cd. An empty or blank line gives an
 * empty list, which is not a refusal.
 */
#include "shell_words.h"

namespace ov::standins {

namespace {
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isSpecial(QChar c) { return QStringLiteral("|&;<>()$`*?[]{}\n\r").contains(c); }
bool isSpecialAtWordStart(QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('~'); }
}  // namespace

std::optional<QStringList> splitShellWords(const QString &line) {
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (isBlank(c)) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            continue;
        }
        if (!inWord && isSpecialAtWordStart(c)) return std::nullopt;
        // Set before the quotes are read, so a bare '' still yields one empty word.
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('"')) {
            for (++i;; ++i) {
                if (i >= line.size()) return std::nullopt;
                const QChar d = line.at(i);
                if (d == QLatin1Char('"')) break;
                if (d == QLatin1Char('$') || d == QLatin1Char('`')) return std::nullopt;
                // Before other characters the backslash is kept: "a\b" in double quotes stays a\b.
                if (d == QLatin1Char('\\') && i + 1 < line.size() && QStringLiteral("\"\\$`").contains(line.at(i + 1))) {
                    word += line.at(++i);
                    continue;
                }
                word += d;
            }
        } else if (c == QLatin1Char('\\')) {
            // A backslash needs a character to take; at the line's end, or before a line break,
            // the line is refused.
            if (i + 1 >= line.size() || line.at(i + 1) == QLatin1Char('\n')) return std::nullopt;
            word += line.at(++i);
        } else if (isSpecial(c)) {
            return std::nullopt;
        } else {
            word += c;
        }
    }
    if (inWord) words << word;
    return words;
}

}  // namespace ov::standins
