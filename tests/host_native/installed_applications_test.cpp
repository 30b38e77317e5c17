/*
 * Builds temporary application folders and checks which program names are gathered from the
 * desktop entries in them. Each usable entry yields the file name of its program, without folder
 * or arguments, and repeated names are merged. Folders are taken in the given order, so an earlier
 * one decides over a later one. The last test sends the same question through the host's method
 * call, with the folders taken from the XDG variables.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/platform/installed_applications.h"
#include "tests/host/host_fixture.h"

using ov::host::InstalledApplications;

namespace {

// Creates missing parent folders first. A failed ASSERT leaves only this helper, so the calling
// test goes on. The file is closed on return, which puts the text on disk before the folders are
// read.
void write(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Both values are filled in by one arg call, so percent signs inside exec, as in "%u", are left
// alone. The extra text follows the Exec line and has to bring its own line break.
QString app(const QString &exec, const QString &extra = {}) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=X\nExec=%1\n%2").arg(exec, extra);
}

}  // namespace

TEST(InstalledApplications, ExecutableNamesFromTheTopLevelEntries) {
    QTemporaryDir root;
    const QString dir = root.filePath("applications");
    write(dir + "/b-firefox.desktop", app("/usr/lib/firefox/firefox %u"));
    write(dir + "/a-code.desktop", app("env GDK_BACKEND=x11 /usr/share/code/code --unity-launch %F"));
    write(dir + "/c-quoted.desktop", app(R"("/opt/My Apps/tool bin" --flag %U)"));
    write(dir + "/d-duplicate.desktop", app("firefox --private-window %u"));  // same program again
    write(dir + "/e-hidden.desktop", app("hiddenapp", "Hidden=true\n"));
    write(dir + "/f-nodisplay.desktop", app("helperapp", "NoDisplay=true\n"));
    write(dir + "/g-link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.com\nExec=linkapp\n");
    write(dir + "/h-malformed.desktop", "[Desktop Entry]\nType=Application\nExec=broken\n<<garbage>>\n");
    write(dir + "/i-noexec.desktop", "[Desktop Entry]\nType=Application\nName=N\n");
    write(dir + "/j-badquote.desktop", app("\"/opt/unterminated"));
    write(dir + "/k-envonly.desktop", app("env A=1"));
    write(dir + "/.dotted.desktop", app("dotted"));
    write(dir + "/vendor/inner.desktop", app("inner"));         // subfolders are not entered
    write(dir + "/UPPER.DESKTOP", app("upper"));                // the extension is exact
    write(dir + "/notes.txt", app("notes"));
    write(dir + "/z-binary.desktop", QString::fromLatin1("\x7f" "ELF\x01\x02garbage"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/fifo.desktop").constData(), 0600), 0);  // must not block

    // Three names remain: /usr/share/code/code gives "code" once env and its assignment are
    // skipped, b-firefox and d-duplicate share "firefox", and the quoted path keeps the blank in
    // "tool bin".
    EXPECT_EQ(InstalledApplications::namesIn({dir}), (QStringList{"code", "firefox", "tool bin"}));
}

TEST(InstalledApplications, EarlierFoldersShadowLaterOnes) {
    QTemporaryDir root;
    const QString user = root.filePath("user/applications");
    const QString system = root.filePath("system/applications");
    write(user + "/removed.desktop", app("removed", "Hidden=true\n"));  // the user deleted it
    write(user + "/mine.desktop", app("mine"));
    write(system + "/removed.desktop", app("removed"));
    write(system + "/other.desktop", app("other"));
    write(system + "/mine.desktop", app("system-mine"));

    // Shadowing goes by the entry's file name, not its program: system-mine is lost because
    // mine.desktop was already seen. The hidden removed.desktop adds no name but still blocks the
    // system's copy.
    EXPECT_EQ(InstalledApplications::namesIn({user, system}), (QStringList{"mine", "other"}));
}

TEST(InstalledApplications, FoldersThatCannotBeListedGiveNothing) {
    QTemporaryDir root;
    write(root.filePath("plain-file"), app("notafolder"));
    EXPECT_TRUE(InstalledApplications::namesIn({root.filePath("missing"), root.filePath("plain-file")}).isEmpty());
    EXPECT_TRUE(InstalledApplications::namesIn({}).isEmpty());
}

TEST(InstalledApplications, ChannelAnswersTheListFromTheDataFolders) {
    QTemporaryDir dataDirs;
    const QByteArray previous = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", dataDirs.path().toUtf8());
    // XDG_DATA_HOME has to point at a scratch location, because the whole applications folder
    // below it is deleted after the call.
    const QString home = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    write(home + "/corvantis-test.desktop", app("/opt/corvantis/testapp %U"));
    write(dataDirs.filePath("applications/system.desktop"), app("systemapp"));

    ov::test::HostFixture f;
    auto r = f.call(QStringLiteral("getInstalledApplications"));
    // The variable and the folder are put back before the first ASSERT, which would otherwise skip
    // the cleanup on failure.
    qputenv("XDG_DATA_DIRS", previous);
    QDir(home).removeRecursively();

    ASSERT_TRUE(r && r->isSuccess());
    const QVariantList list = r->value.toMap().value("appList").toList();
    // The data home comes before XDG_DATA_DIRS, hence testapp ahead of systemapp.
    EXPECT_EQ(list, (QVariantList{QStringLiteral("testapp"), QStringLiteral("systemapp")}));
    for (const QVariant &name : list) EXPECT_EQ(name.typeId(), QMetaType::QString);
}
