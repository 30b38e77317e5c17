#pragma once

#include <QString>

namespace ov {

// Text that came from outside (a link, the service) as a label shows it: one line, without
// control characters, at most `max` characters with "…" when longer. The label itself must show
// it as plain text (PlainLabel), never as markup.
QString outsideText(const QString &text, qsizetype max);

// The same for a message of several lines (an alert's or a toast's): line breaks are kept.
QString outsideLines(const QString &text, qsizetype max);

}  // namespace ov
