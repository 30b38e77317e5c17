#include "orvane/utils/outside_text.h"

namespace ov {

namespace {

QString bounded(const QString &text, qsizetype max, bool keepBreaks) {
    QString line;
    line.reserve(qMin(text.size(), max + 1));
    for (const QChar c : text) {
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
    qsizetype cut = max - 1;
    if (cut > 0 && line.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return line.left(cut) + QChar(0x2026);
}

}  // namespace

QString outsideText(const QString &text, qsizetype max) { return bounded(text, max, false); }

QString outsideLines(const QString &text, qsizetype max) { return bounded(text, max, true); }

}  // namespace ov
