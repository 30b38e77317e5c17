/*
 * Runs tables of inputs through the desktop entry code and compares the results with expected
 * values. An Exec value goes to splitExec, which turns the raw text into an argument list or
 * nullopt, and programOf picks the program out of such a list. quoteExecArgument works in the
 * other direction, and the round-trip test ties it to splitExec. The parse tests cover the group
 * and key lines around such values.
 */
#include <gtest/gtest.h>

#include "host/platform/desktop_entry.h"

using ov::host::DesktopEntry;

TEST(DesktopEntryExec, SplitsLikeTheLauncher) {
    struct Case {
        const char *raw;
        std::optional<QStringList> expected;
    };
    // Field codes are dropped and the text around them stays: "--file=%f" becomes "--file=", while
    // "%%" becomes a single "%". An empty value is a valid empty list, but an unclosed quote gives
    // nullopt, so the two stay distinguishable.
    const Case cases[] = {
        {"firefox %u", QStringList{"firefox"}},
        {"\"/opt/My App/bin/app\" --new-window %U", QStringList{"/opt/My App/bin/app", "--new-window"}},
        {"  spaced   out  ", QStringList{"spaced", "out"}},
        {"app --file=%f --literal=100%%", QStringList{"app", "--file=", "--literal=100%"}},
        {"app %i %c %k", QStringList{"app"}},
        // String escapes apply first, then quoting: four backslashes are one literal backslash.
        {R"("C:\\\\dir\\$HOME\\"q" x)", QStringList{"C:\\dir$HOME\"q", "x"}},
        {R"(a\sb "c\sd")", QStringList{"a", "b", "c d"}},  // an escaped blank still separates
        {"sh -c 'echo \"hi\"; exit'", QStringList{"sh", "-c", "echo \"hi\"; exit"}},
        {"app \"\"", QStringList{"app", ""}},
        {"", QStringList{}},
        {"\"unterminated", std::nullopt},
        {"app 'open", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(DesktopEntry::splitExec(QString::fromUtf8(c.raw)), c.expected);
    }
}

TEST(DesktopEntryExec, ProgramSkipsEnvironmentPrefixes) {
    struct Case {
        QStringList args;
        QString program;
    };
    // Leading NAME=value words are skipped with or without env in front. After env its options go
    // too, and -u takes the next word with it, so DISPLAY is not mistaken for the program.
    // "=weird" has no name before the sign and therefore counts as a program.
    const Case cases[] = {
        {{"/usr/bin/firefox", "--x"}, "/usr/bin/firefox"},
        {{"env", "GDK_BACKEND=x11", "LANG=C", "code", "--new"}, "code"},
        {{"/usr/bin/env", "-i", "-u", "DISPLAY", "A=1", "/opt/app/run"}, "/opt/app/run"},
        {{"QT_SCALE_FACTOR=2", "telegram-desktop"}, "telegram-desktop"},
        {{"env", "A=1"}, QString()},
        {{}, QString()},
        {{"=weird", "x"}, "=weird"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(DesktopEntry::programOf(c.args), c.program);
    }
}

TEST(DesktopEntryExec, QuotedArgumentsRoundTrip) {
    const QString paths[] = {
        "/usr/bin/corvantis",
        "/home/a b/Corvantis VPN/Corvantis_VPN",
        "/tmp/it's \"quoted\"/$HOME/`id`/x",
        "/tmp/back\\slash/100%/%U",
        "/tmp/tab\there/new\nline",
        "/tmp/\u4e2d\u6587/app",
        "",
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString raw = DesktopEntry::quoteExecArgument(path);
        // A raw line break would end the key's line in the file and cut the value short.
        EXPECT_FALSE(raw.contains(u'\n'));
        // The empty path must come back as one empty argument, not as an empty list.
        EXPECT_EQ(DesktopEntry::splitExec(raw), QStringList{path});
    }
    EXPECT_EQ(DesktopEntry::quoteExecArgument("/usr/bin/app"), "/usr/bin/app");
    // Two layers add up here: quoting puts a backslash before the dollar and doubles the literal
    // backslash, then the string escape doubles every backslash. The dollar ends up behind two,
    // and the single backslash becomes four.
    EXPECT_EQ(DesktopEntry::quoteExecArgument("/a b/$x\\y"), R"("/a b/\\$x\\\\y")");
}

TEST(DesktopEntryParse, ReadsOnlyTheDesktopEntryGroup) {
    const auto entry = DesktopEntry::parse(QStringLiteral(
        "# comment\r\n"
        "[Desktop Entry]\r\n"
        "Type = Application\n"
        "Name[de]=Anwendung\n"
        "Name=App\n"
        "Name=Second\n"
        "Comment=tab\\there\n"
        "Hidden=true\n"
        "\n"
        "[Desktop Action new]\n"
        "Exec=other\n"
        "this line is ignored outside the group\n"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value("Type"), "Application");
    // The first of two equal keys wins, and the localized Name[de] before it is a separate key.
    EXPECT_EQ(entry->value("Name"), "App");
    EXPECT_EQ(entry->value("Name[de]"), "Anwendung");
    EXPECT_EQ(entry->string("Comment"), "tab\there");
    EXPECT_TRUE(entry->boolean("Hidden"));
    EXPECT_FALSE(entry->boolean("NoDisplay"));
    // Exec occurs only in the action group, so a null value shows that other groups do not leak
    // in.
    EXPECT_TRUE(entry->value("Exec").isNull());
}

TEST(DesktopEntryParse, RejectsMalformedEntries) {
    const char *texts[] = {
        "",
        "Type=Application\nExec=app\n",                          // no group
        "[Desktop Entry]\nType=Application\nnot a key line\n",   // garbage in the group
        "[Desktop Entry\nExec=app\n",                            // broken header
        "[Desktop Entry]\nExec=a\n[Desktop Entry]\nExec=b\n",    // the group twice
    };
    // A stray line inside the group rejects the whole entry instead of being skipped.
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DesktopEntry::parse(QString::fromUtf8(text)).has_value());
    }
}
