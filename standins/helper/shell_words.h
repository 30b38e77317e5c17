#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ov::standins {

// Splits a command line the way a POSIX shell splits simple words: blanks separate, '...' is
// literal, "..." keeps \" \\ \$ \` escapes, a backslash outside quotes takes the next character.
// Nothing is expanded: a line with an unquoted character that a shell would treat specially
// (| & ; < > ( ) $ ` * ? [ ] { } line breaks, # or ~ at a word's start) or an open quote is
// refused, so what we run is what a shell would have run, never more.
std::optional<QStringList> splitShellWords(const QString &line);

}  // namespace ov::standins
