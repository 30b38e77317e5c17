#pragma once

#include <QString>

namespace ov {

// Text that came from outside (a link, the service) as a label shows it: one line, without
// control characters, at most `max` characters with "…" when longer. The label itself must show
// it as plain text (Qt::PlainText), never as markup.
QString outsideText(const QString &text, qsizetype max);

}  // namespace ov
