#pragma once

#include <QString>

#include <optional>

namespace ov {

// How much of a text from the service is kept where its reply is read: no screen shows more of
// a name, a title or the scrolling urgent line, and a longer text would only cost memory and time
// wherever it is laid out. Markup bodies are cut by boundedMarkup() where they are shown.
struct ServiceTextLimits {
    static constexpr qsizetype kName = 256;    // node, city, area and device names
    static constexpr qsizetype kTitle = 512;   // titles and button texts
    static constexpr qsizetype kLine = 1000;   // the urgent notice
};

// `text` when it has at most `max` characters, else its start ending in "…" (never half a
// character). Nothing else of it changes.
QString cappedText(QString text, qsizetype max);
std::optional<QString> cappedText(std::optional<QString> text, qsizetype max);

// Text that came from outside (a link, the service) as a label shows it: one line, without
// control characters, at most `max` characters with "…" when longer. The label itself must show
// it as plain text (PlainLabel), never as markup.
QString outsideText(const QString &text, qsizetype max);

// The same for a message of several lines (an alert's or a toast's): line breaks are kept.
QString outsideLines(const QString &text, qsizetype max);

}  // namespace ov
