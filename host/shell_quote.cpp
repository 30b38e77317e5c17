/*
 * Quotes text for a POSIX shell, which expands nothing inside single quotes.
 */
#include "shell_quote.h"

namespace ov::host {

QString shellQuote(const QString &word) {
    QString quoted = word;
    // Closes the quotes, adds an escaped one, reopens: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellJoin(const QStringList &words) {
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString &w : words) quoted << shellQuote(w);
    return quoted.join(QLatin1Char(' '));
}

}  // namespace ov::host
