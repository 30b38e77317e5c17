/*
 * Limits text to a number of UTF-16 units, ending it in an ellipsis when cut; the two outside
 * functions also turn control characters into spaces, one of them sparing newlines.
 */
#include "orvane/utils/outside_text.h"

namespace ov {

namespace {

// The first `max` - 1 characters of `text` and "…".
QString cutWithEllipsis(const QString &text, qsizetype max) {
    // One place is kept for the ellipsis: with max 10, nine units stay, or eight when the ninth
    // opens a surrogate pair.
    qsizetype keep = max - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    return text.left(std::max<qsizetype>(keep, 0)) + QChar(0x2026);
}

QString bounded(const QString &text, qsizetype max, bool keepBreaks) {
    QString line;
    line.reserve(qMin(text.size(), max + 1));
    for (const QChar c : text) {
        // One unit beyond max is enough to show that a cut is needed, so a huge text is not walked
        // to its end.
        if (line.size() > max) break;
        if (keepBreaks && c == QLatin1Char('\n')) {
            line += c;
            continue;
        }
        line += c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
                    ? QLatin1Char(' ')
                    : c;
    }
    if (line.size() <= max) return line;
    return cutWithEllipsis(line, max);
}

}  // namespace

QString outsideText(const QString &text, qsizetype max) { return bounded(text, max, false); }

QString outsideLines(const QString &text, qsizetype max) { return bounded(text, max, true); }

QString cappedText(QString text, qsizetype max) { return text.size() <= max ? text : cutWithEllipsis(text, max); }

std::optional<QString> cappedText(std::optional<QString> text, qsizetype max) {
    if (text) return cappedText(std::move(*text), max);
    return text;
}

}  // namespace ov
