#pragma once

#include <QString>
#include <QStringList>

namespace ov::host {

// One shell word: the text in single quotes, each single quote inside written as '\''. Whatever
// the text holds (blanks, quotes, "$", backslashes, nothing at all) a POSIX shell reads it back
// as exactly one word.
QString shellQuote(const QString &word);

// The words quoted one by one and joined with single blanks.
QString shellJoin(const QStringList &words);

}  // namespace ov::host
