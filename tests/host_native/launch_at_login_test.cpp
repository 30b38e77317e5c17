/*
 * Switches launch at login on and off, mostly through the host's method calls, and checks the
 * result on disk. The state is a single desktop entry in the autostart folder of XDG_CONFIG_HOME:
 * enabling writes it, the status is read back from it and disabling removes it. Since the tests
 * share that path, the fixture clears it before and after each one. Refused arguments and file
 * system failures are answered with a plain false in a successful reply.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "host/platform/desktop_entry.h"
#include "host/platform/launch_at_login.h"
#include "tests/host/host_fixture.h"

using ov::host::DesktopEntry;
using ov::host::LaunchAtLogin;
using ov::test::HostFixture;

namespace {

// Read from the environment on each call. It has to name a scratch location, since the fixture
// deletes the autostart folder below it.
QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

class LaunchAtLoginTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Two removals are needed because the path can be either kind: removeRecursively handles the
    // folder, and QFile::remove handles the plain file that the refusal test leaves there.
    static void clear() {
        QDir(configHome() + "/autostart").removeRecursively();
        QFile::remove(configHome() + "/autostart");
    }
    static void writeEntry(const QString &text) {
        QDir().mkpath(configHome() + "/autostart");
        QFile file(LaunchAtLogin::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // No answer and a failed call both become nullopt. A comparison with QVariant(false) therefore
    // passes only when the call succeeded and really answered false.
    static std::optional<QVariant> reply(HostFixture &f, const QString &method, const QVariant &args = {}) {
        auto r = f.call(method, args);
        if (!r || !r->isSuccess()) return std::nullopt;
        return r->value;
    }
};

}  // namespace

TEST_F(LaunchAtLoginTest, EntryLivesInTheAutostartFolderOfTheConfigHome) {
    EXPECT_EQ(LaunchAtLogin::entryPath(), configHome() + "/autostart/corvantis-vpn.desktop");
}

TEST_F(LaunchAtLoginTest, EnableWritesTheEntryAndDisableRemovesIt) {
    HostFixture f;
    EXPECT_EQ(reply(f, "showBootOption"), QVariant(true));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(false));

    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", true}}), QVariant(true));
    ASSERT_TRUE(QFileInfo::exists(LaunchAtLogin::entryPath()));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(true));

    const auto entry = DesktopEntry::read(LaunchAtLogin::entryPath());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value("Type"), "Application");
    // The path must split back into exactly one argument, even if the test binary lies in a folder
    // with blanks.
    EXPECT_EQ(DesktopEntry::splitExec(entry->value("Exec")), QStringList{QCoreApplication::applicationFilePath()});

    // Enabling twice keeps one entry and stays enabled.
    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", true}}), QVariant(true));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(true));

    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", false}}), QVariant(true));
    EXPECT_FALSE(QFileInfo::exists(LaunchAtLogin::entryPath()));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(false));
    // Disabling with no entry present still counts as success.
    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", false}}), QVariant(true));
}

TEST_F(LaunchAtLoginTest, BadArgumentsAnswerFalseAndChangeNothing) {
    HostFixture f;
    // Only a real bool under the exact key "enable" is accepted. The text "true", the numbers 1
    // and 1.0, the key "Enable" and a bare true without a map are all refused rather than
    // converted.
    const QVariant cases[] = {
        QVariantMap{{"enable", QStringLiteral("true")}},
        QVariantMap{{"enable", 1}},
        QVariantMap{{"enable", 1.0}},
        QVariantMap{{"enable", QVariant()}},
        QVariantMap{{"Enable", true}},
        QVariantMap{},
        QVariant(),
        QVariant(true),
        QVariant(QStringLiteral("enable")),
    };
    for (const QVariant &args : cases) {
        SCOPED_TRACE(args.toString().toStdString());
        EXPECT_EQ(reply(f, "enableLaunchAtStartup", args), QVariant(false));
    }
    // Not even the folder may appear after a refused call.
    EXPECT_FALSE(QFileInfo::exists(configHome() + "/autostart"));

    // Starts from the enabled state because 0 would convert to false: if it were accepted, the
    // entry would be gone afterwards.
    LaunchAtLogin(QStringLiteral("/bin/true")).setEnabled(true);
    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", 0}}), QVariant(false));
    EXPECT_TRUE(QFileInfo::exists(LaunchAtLogin::entryPath()));
}

TEST_F(LaunchAtLoginTest, EntriesSwitchedOffOrBrokenReadAsDisabled) {
    HostFixture f;
    // The entry's presence alone does not mean enabled. Either switch-off key is enough to disable
    // it, and so is a text that does not parse.
    const char *texts[] = {
        "[Desktop Entry]\nType=Application\nName=C\nExec=x\nHidden=true\n",
        "[Desktop Entry]\nType=Application\nName=C\nExec=x\nX-GNOME-Autostart-enabled=false\n",
        "not a desktop entry\n",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        writeEntry(QString::fromUtf8(text));
        EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(false));
    }
    // Enabling again replaces the switched-off entry.
    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", true}}), QVariant(true));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(true));
}

TEST_F(LaunchAtLoginTest, ExecutablePathsWithSpecialCharactersSurvive) {
    // Combines blanks, both kinds of quotes, a dollar, a percent sign and a backslash, so each
    // escaping rule is used in one path.
    const QString executable = QStringLiteral("/opt/Corvantis VPN/it's \"$HOME\" 100%/Corvantis_VPN\\x");
    const LaunchAtLogin launch(executable);
    ASSERT_TRUE(launch.setEnabled(true));
    // The test never creates this program, so the status depends on the entry and not on the
    // executable being there.
    EXPECT_TRUE(launch.isEnabled());
    const auto entry = DesktopEntry::read(LaunchAtLogin::entryPath());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(DesktopEntry::splitExec(entry->value("Exec")), QStringList{executable});
}

TEST_F(LaunchAtLoginTest, FileSystemRefusalAnswersFalse) {
    HostFixture f;
    QFile blocker(configHome() + "/autostart");  // a file where the folder should be
    // The config home must exist before the open below, which does not create folders.
    QDir().mkpath(configHome());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With a plain file at that path the folder cannot be made, so the entry has nowhere to go.
    EXPECT_EQ(reply(f, "enableLaunchAtStartup", QVariantMap{{"enable", true}}), QVariant(false));
    EXPECT_EQ(reply(f, "getLaunchAtStartupStatus"), QVariant(false));
}
