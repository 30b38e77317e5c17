#include <gtest/gtest.h>

#include "orvane/utils/outside_text.h"

using namespace ov;

// What a label gets of an outside text: control characters blanked, line breaks kept only for
// messages, cut with "…" past the bound, never half a character.
TEST(OutsideText, BoundsAndBlanksWhatALabelShows) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    const struct Case {
        const char *name;
        QString text;
        qsizetype max;
        QString line;   // outsideText
        QString lines;  // outsideLines
    } cases[] = {
        {"short", "<b>ok</b>", 20, "<b>ok</b>", "<b>ok</b>"},
        {"exactly the bound", "abcde", 5, "abcde", "abcde"},
        {"one past the bound", "abcdef", 5, QString("abcd") + QChar(0x2026), QString("abcd") + QChar(0x2026)},
        {"breaks and controls", "a\nb\tc\x1b", 20, "a b c ", "a\nb c "},
        {"unicode separators", QString("a") + QChar(0x2028) + "b" + QChar(0x2029), 20, "a b ", "a b "},
        {"never half a character", "abc" + face + "defgh", 5, QString("abc") + QChar(0x2026),
         QString("abc") + QChar(0x2026)},
        {"a long message", QString(5000, 'x'), 600, QString(599, 'x') + QChar(0x2026), QString(599, 'x') + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outsideText(c.text, c.max), c.line);
        EXPECT_EQ(outsideLines(c.text, c.max), c.lines);
    }
}
