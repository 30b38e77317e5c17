#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "standins/helper/command_allow_list.h"
#include "standins/helper/shell_words.h"

using ov::standins::CommandAllowList;
using ov::standins::splitShellWords;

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
    void SetUp() override {
        dir = QDir(tmp.path()).filePath("o'neil $HOME \"x\"/.corvantis/Working");
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    QString q(const QString &word) const {  // the host's quoting of one word
        QString quoted = word;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    QString core() const { return q(dir + "/corvantiscore"); }
    QString pipe() const { return q(dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34"); }
};
}  // namespace

TEST_F(AllowListFixture, MacCmdRunsOnlyTheListedCommands) {
    const CommandAllowList list(dir);
    struct Case {
        QString line;
        const char *rule;  // nullptr: refused
    };
    const Case cases[] = {
        {core() + " version", "core-version"},
        {core() + " 'version'", "core-version"},
        {"resolvectl dns 'eth0' '1.1.1.1' 'fdfe:dcba:9876::1'", "resolvectl-dns"},
        {"resolvectl revert 'wlp2s0'", "resolvectl-revert"},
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
        ASSERT_EQ(match.has_value(), c.rule != nullptr);
        if (match) {
            EXPECT_EQ(match->rule, QString::fromLatin1(c.rule));
        }
    }
    const auto dns = list.matchMacCmd("resolvectl dns 'eth0' '1.1.1.1'");
    EXPECT_EQ(dns->action, CommandAllowList::Action::DnsChange);
    EXPECT_EQ(dns->argv, (QStringList{"resolvectl", "dns", "eth0", "1.1.1.1"}));
    EXPECT_EQ(list.matchMacCmd(core() + " version")->argv.first(), dir + "/corvantiscore");
}

TEST_F(AllowListFixture, CoreLaunchIsTheCoreRunOnAFileOfItsFolder) {
    const CommandAllowList list(dir);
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.line));
        EXPECT_EQ(list.matchCoreLaunch(c.line).has_value(), c.allowed);
    }
    EXPECT_EQ(list.matchCoreLaunch(run + pipe() + " -D " + q(dir))->argv,
              (QStringList{dir + "/corvantiscore", "run", "-c", dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34", "-D", dir}));
}
