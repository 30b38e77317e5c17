/*
 * Pins down which command lines the helper accepts: how a line is split into words, and which word
 * lists the allow list turns into a rule, an action and an argument vector. The splitter tests
 * need no files, while the fixture builds a temporary working folder with a named pipe, because
 * the launch check looks at what the path leads to as well as at its text. Both matchers are given
 * a whole command line and answer with an empty optional when they refuse it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "standins/helper/command_allow_list.h"
#include "standins/helper/shell_words.h"

using ov::standins::CommandAllowList;
using ov::standins::splitShellWords;

// Adjacent pieces join into one word: 'it'\''s' is the quoted it, an escaped quote and the quoted
// s, which gives it's. Quotes with nothing between them still make a word, so '' x gives two,
// while an empty line gives an empty list and is not a refusal.
TEST(ShellWords, SplitsLikeAShellWithoutExpandingAnything) {
    struct Case {
        QString line;
        QStringList words;
    };
    const Case cases[] = {
        {"a b\t c", {"a", "b", "c"}},
        {"'/x y/core' version", {"/x y/core", "version"}},
        {"'it'\\''s'", {"it's"}},
        {"\"a \\\"b\\\" \\$c\"", {"a \"b\" $c"}},
        {"a\\ b", {"a b"}},
        {"'' x", {"", "x"}},
        {"ab'c d'e", {"abc de"}},
        {"'$(rm -rf /);`x`|&'", {"$(rm -rf /);`x`|&"}},
        {"geo-!cn a=b a#b", {"geo-!cn", "a=b", "a#b"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.line));
        const auto words = splitShellWords(c.line);
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
    }
}

// Double quotes do not stop a shell from expanding $x or a backtick, so those are refused inside
// them too, although the escaped \$c above is accepted. A # is refused at the start of a word only
// (a#b passes above), and an open quote or a trailing backslash is refused as unfinished input.
TEST(ShellWords, RefusesWhatAShellWouldTreatSpecially) {
    for (const char *line : {"a;b", "a | b", "a && b", "x > f", "x < f", "$(id)", "$HOME", "`id`", "*", "a?", "[ab]",
                             "{a,b}", "(a)", "#comment", "~/x", "'open", "\"open", "a\nb", "\"$x\"", "\"`id`\"", "a\\"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(splitShellWords(QString::fromUtf8(line)).has_value());
    }
}

namespace {
struct AllowListFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString dir;
    QString service;
    void SetUp() override {
        // The space, the quote, the dollar sign and the double quotes in this name make a slip in
        // the quoting or the splitting show up as a refused core path.
        dir = QDir(tmp.path()).filePath("o'neil $HOME \"x\"/.corvantis/Working");
        service = QDir(tmp.path()).filePath("service");
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34").constData(), 0600), 0);
    }
    QString q(const QString &word) const {  // the host's quoting of one word
        QString quoted = word;
        // For example o'neil becomes 'o'\''neil': the quoted run is closed, an escaped quote added
        // and a new run opened.
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    QString core() const { return q(dir + "/corvantiscore"); }
    QString pipe() const { return q(dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34"); }
};
}  // namespace

TEST_F(AllowListFixture, MacCmdRunsOnlyTheListedCommands) {
    const CommandAllowList list(dir, service);
    struct Case {
        QString line;
        const char *rule;  // nullptr: refused
    };
    const Case cases[] = {
        {core() + " version", "core-version"},
        {core() + " 'version'", "core-version"},
        {"resolvectl dns 'eth0' '1.1.1.1' 'fdfe:dcba:9876::1'", "resolvectl-dns"},
        {"resolvectl revert 'utun19827'", "resolvectl-revert"},
        {"resolvectl domain 'utun19827' '~.'", "resolvectl-domain"},
        {"resolvectl default-route 'utun19827' 'yes'", "resolvectl-default-route"},
        {"resolvectl domain 'utun19827' 'example.com'", nullptr},
        {"resolvectl domain 'utun19827' '~.' 'x'", nullptr},
        {"resolvectl default-route 'utun19827' 'no'", nullptr},
        {"resolvectl default-route '-h' 'yes'", nullptr},
        {core() + " version; rm -rf /", nullptr},
        {core() + " version extra", nullptr},
        {q(tmp.path() + "/corvantiscore") + " version", nullptr},
        {core() + " run -c " + pipe() + " -D " + q(dir), nullptr},
        {"resolvectl dns 'eth0'", nullptr},
        {"resolvectl dns 'eth0' 'not-an-address'", nullptr},
        {"resolvectl dns 'eth0' '1.1.1.1/24'", nullptr},
        {"resolvectl dns '-h' '1.1.1.1'", nullptr},
        {"resolvectl dns 'a/b' '1.1.1.1'", nullptr},
        {"resolvectl revert 'eth0' 'x'", nullptr},
        {"resolvectl domain 'eth0' 'x'", nullptr},
        {"/tmp/resolvectl revert 'eth0'", nullptr},
        {"networksetup -setdnsservers Wi-Fi empty", nullptr},
        {"ls /", nullptr},
        {"sh -c 'id'", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.line));
        const auto match = list.matchMacCmd(c.line);
        // Fatal on purpose: past this point a match implies a rule that is not null, so fromLatin1
        // below has a string to read.
        ASSERT_EQ(match.has_value(), c.rule != nullptr);
        if (match) {
            EXPECT_EQ(match->rule, QString::fromLatin1(c.rule));
        }
    }
    const auto dns = list.matchMacCmd("resolvectl dns 'eth0' '1.1.1.1'");
    EXPECT_EQ(dns->action, CommandAllowList::Action::DnsChange);
    EXPECT_EQ(dns->argv, (QStringList{"resolvectl", "dns", "eth0", "1.1.1.1"}));
    // The App names its core; the helper's own copy runs.
    EXPECT_EQ(list.matchMacCmd(core() + " version")->argv, (QStringList{service + "/corvantiscore", "version"}));
}

// The accepted form is the core, run, -c with a pipe and -D with the working folder, and nothing
// after it. A trailing slash on the folder is tolerated.
TEST_F(AllowListFixture, CoreLaunchIsTheCoreRunOnAFileOfItsFolder) {
    const CommandAllowList list(dir, service);
    const QString run = core() + " run -c ";
    struct Case {
        QString line;
        bool allowed;
    };
    const Case cases[] = {
        {run + pipe() + " -D " + q(dir), true},
        {run + pipe() + " -D " + q(dir + "/"), true},
        {run + q("/etc/shadow") + " -D " + q(dir), false},
        {run + q(dir + "/../x") + " -D " + q(dir), false},
        {run + q(dir + "/sub/x") + " -D " + q(dir), false},
        {run + pipe() + " -D " + q("/tmp"), false},
        {run + pipe() + " -D " + q(dir) + " --extra", false},
        {q("/bin/sh") + " run -c " + pipe() + " -D " + q(dir), false},
        {core() + " version", false},
        {run + pipe() + " -D " + q(dir) + " ; id", false},
        {run + q(dir + "/linked") + " -D " + q(dir), false},
        {run + q(dir + "/plain") + " -D " + q(dir), false},
        {run + q(dir + "/missing") + " -D " + q(dir), false},
    };
    // The configuration comes only through a named pipe, never through a link or a plain file.
    ASSERT_TRUE(QFile::link(dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34", dir + "/linked"));
    // This file exists, unlike "missing", so its refusal can come only from its not being a pipe.
    QFile plain(dir + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.line));
        EXPECT_EQ(list.matchCoreLaunch(c.line).has_value(), c.allowed);
    }
    // Only the core's path is exchanged for the copy in the service folder; the pipe and the
    // folder stay as the caller named them.
    EXPECT_EQ(list.matchCoreLaunch(run + pipe() + " -D " + q(dir))->argv,
              (QStringList{service + "/corvantiscore", "run", "-c", dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34", "-D", dir}));
}
