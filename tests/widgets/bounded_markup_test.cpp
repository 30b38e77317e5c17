// Markup from the service cut down before any parser sees it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include "orvane/widgets/bounded_markup.h"
#include "tests/support/print_qstring.h"
#include "tests/support/thread_cpu_clock.h"

using namespace ov;

namespace {

QString repeated(const QString &part, int times) {
    QString out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

QString nested(const QString &open, const QString &close, int levels, const QString &inner = QStringLiteral("Deep")) {
    return repeated(open, levels) + inner + repeated(close, levels);
}

// The deepest nesting of elements in markup this file's function wrote (every element closed,
// void elements never).
int depthOf(const QString &markup) {
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z0-9]+)"));
    static const QStringList voids{"br", "img", "hr", "input", "wbr", "embed", "source", "track", "area", "param"};
    int depth = 0;
    int deepest = 0;
    for (auto it = tag.globalMatch(markup); it.hasNext();) {
        const auto match = it.next();
        if (!match.captured(1).isEmpty()) {
            --depth;
        } else if (!voids.contains(match.captured(2))) {
            deepest = std::max(deepest, ++depth);
        }
    }
    EXPECT_EQ(depth, 0) << "every element is closed";
    return deepest;
}

// How deep frames (tables, floats) nest under `frame`.
int frameDepth(QTextFrame *frame) {
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames()) deepest = std::max(deepest, 1 + frameDepth(child));
    return deepest;
}

}  // namespace

// Deep, wide and long markup, each cut to the limits within a second of work: no more levels, elements,
// images or text than a screen shows, no table; the text of each kept, or cut where reading
// stopped.
TEST(BoundedMarkup, DeepWideAndLongMarkupIsCutToTheLimits) {
    const MarkupLimits limits;
    const QString kCut = QStringLiteral("\u2026");
    const struct Case {
        const char *name;
        QString markup;
        QString kept;  // text that stays
    } cases[] = {
        {"300 nested tables", nested("<table><tr><td>", "</td></tr></table>", 300), "Deep"},
        {"3,000 nested tables", nested("<table><tr><td>", "</td></tr></table>", 3000), kCut},
        {"a table of 2,000 rows", "<table>" + repeated("<tr><td>Cell</td><td>Cell</td></tr>", 2000) + "</table>", "Cell Cell"},
        {"30,000 nested tables, never closed", repeated("<table><tr><td>", 30000) + "Deep", kCut},
        {"100,000 nested divs", nested("<div>", "</div>", 100000), kCut},
        {"50,000 nested lists", nested("<ul><li>", "</li></ul>", 50000), kCut},
        {"50,000 nested floats", nested("<div style=\"float:left\">", "</div>", 50000), kCut},
        {"100,000 self-closed divs", repeated("<div/>", 100000) + "Deep", kCut},
        {"100,000 line breaks", repeated("<br>", 100000) + "Deep", kCut},
        {"100,000 paragraphs", repeated("<p>Para</p>", 100000), "Para"},
        {"100,000 images", repeated("<img src=\"https://img.corvantis.test/a.png\">", 100000), ""},
        {"2,000,000 characters", QString(2000000, u'x'), "xxxx"},
        {"a million spaces", "a" + QString(1000000, u' ') + "b", "a"},
        {"100,000 stray end tags", repeated("</b>", 100000) + "Deep", kCut},
        {"100,000 unended values", repeated("<a href=\"", 100000), ""},
        {"100,000 comments", repeated("<!-- c -->", 100000) + "Deep", kCut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This thread's processor time: the cut and the parse are its own work, which a busy
        // machine spreads over more wall-clock time.
        const qint64 from = ov::test::threadUserCpuMs();
        const QString bounded = boundedMarkup(c.markup);
        QTextDocument document;
        document.setHtml(bounded);
        EXPECT_LT(ov::test::threadUserCpuMs() - from, 1000) << "ms of processor time";

        EXPECT_LE(bounded.size(), limits.markup);
        EXPECT_LE(depthOf(bounded), limits.depth);
        EXPECT_LE(bounded.count(QLatin1Char('<')), 2 * limits.elements);
        EXPECT_LE(bounded.count(QStringLiteral("<img")), limits.images);
        EXPECT_FALSE(bounded.contains(QStringLiteral("<table")));
        EXPECT_LE(document.toPlainText().remove(QRegularExpression(QStringLiteral("\\s"))).size(), limits.text + 1);
        EXPECT_TRUE(document.toPlainText().contains(c.kept));
        EXPECT_LE(frameDepth(document.rootFrame()), limits.depth);
    }
}

// What a notice or release notes written by people hold reads as before: headings, paragraphs,
// lists (items left open too), emphasis, links and images; a table reads row by row.
TEST(BoundedMarkup, OrdinaryMarkupKeepsItsStructure) {
    QTextDocument document;
    document.setHtml(boundedMarkup(
        u"<html><head><title>Hidden</title><style>p { color: red }</style><script>alert(1)</script>"
        u"<link rel=\"stylesheet\" href=\"file:///etc/passwd\"></head><body><h1>Title</h1>"
        u"<p>One <b>bold</b> <i>slanted</i> <a href='https://www.corvantis.test/x?a=1&amp;b=2' target=_blank>link</a>"
        u"<p>Two &lt;three&gt; a < b <!-- hidden --><img src=\"https://img.corvantis.test/a.png\" width=320>"
        u"<ul><li>first<li>second</ul><ol><li>third</li></ol>"
        u"<table><tr><th>Plan</th><th>Days</th></tr><tr><td>Gold</td><td>30</td></tr></table></body></html>"));
    const QString text = document.toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("Hidden")));
    EXPECT_FALSE(text.contains(QStringLiteral("alert")));
    EXPECT_FALSE(text.contains(QStringLiteral("color")));
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    EXPECT_TRUE(text.contains(QStringLiteral("Two <three> a < b")));
    EXPECT_TRUE(text.contains(QStringLiteral("Plan Days")));
    EXPECT_TRUE(text.contains(QStringLiteral("Gold 30")));
    EXPECT_FALSE(text.contains(QStringLiteral("Plan Days Gold"))) << "a row a line";

    QMap<QString, QTextCharFormat> looks;
    QMap<QString, QTextBlock> blocks;
    int items = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks[block.text().trimmed()] = block;
        if (block.textList()) ++items;
        for (auto it = block.begin(); !it.atEnd(); ++it) looks[it.fragment().text().trimmed()] = it.fragment().charFormat();
    }
    EXPECT_EQ(items, 3);
    ASSERT_TRUE(blocks.contains("first") && blocks.contains("second") && blocks.contains("third"));
    EXPECT_EQ(blocks["first"].textList(), blocks["second"].textList());
    EXPECT_NE(blocks["second"].textList(), blocks["third"].textList());
    EXPECT_GT(blocks["Title"].blockFormat().headingLevel(), 0);
    EXPECT_EQ(looks["bold"].fontWeight(), QFont::Bold);
    EXPECT_TRUE(looks["slanted"].fontItalic());
    EXPECT_EQ(looks["link"].anchorHref(), "https://www.corvantis.test/x?a=1&b=2");
    bool image = false;
    for (const QTextCharFormat &format : looks) image = image || format.isImageFormat();
    EXPECT_TRUE(image);
}

// A cut never splits a character, and a text at the limit is not cut.
TEST(BoundedMarkup, TextIsCutWholeCharactersAtTheLimit) {
    MarkupLimits limits;
    limits.text = 5;
    EXPECT_EQ(boundedMarkup(u"<b>abcde</b>", limits), "<b>abcde</b>");
    EXPECT_EQ(boundedMarkup(u"<b>abcdef</b>g", limits), QStringLiteral("<b>abcde\u2026</b>"));
    limits.text = 2;
    EXPECT_EQ(boundedMarkup(QStringLiteral("\U0001F600\U0001F601\U0001F602"), limits),
              QStringLiteral("\U0001F600\U0001F601\u2026"));
}
