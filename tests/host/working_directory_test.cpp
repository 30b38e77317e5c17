/*
 * Prepares a working folder in a temporary home over one or more launches, each prepare() call
 * standing for one, and checks the files and the stored markers. The two programs are copied as a
 * pair until their marker is set. The rule sets are extracted at once when their folder is absent;
 * when it is present and their marker unset, the folder is removed and extracted again after a
 * delay, which a test passes by advancing the fake clock. Work done on a worker is awaited with
 * waitUntil instead. The last tests call homeWorkingDirectory directly, for unusual home names and
 * folder modes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "host/app_delegate.h"
#include "host/file_path.h"
#include "host/host_defaults.h"
#include "host/platform/system_wake_watcher.h"
#include "host/working_directory.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"
#include "tests/host/zip_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"

using namespace std::chrono_literals;
using ov::host::FilePath::homeWorkingDirectory;
using ov::host::HostDefaults;
using ov::test::TempHome;
using ov::test::ZipEntry;

namespace {

// Set once both programs are copied; while it is unset, a launch replaces them both.
const char *const kProgramsKey = "OVWorkingDirUpdateKey4.5.2";
// Set only when the delayed replacement of the rule sets succeeds, not by the first extraction
// into a fresh home.
const char *const kRulesetKey = "isDMGWorkingDirRulesetUpdateKey4.5.3";

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a plain 0700
// also proves that no special bit is set. If stat fails, the zeroed struct gives mode 0, which
// matches none of the expected modes.
mode_t modeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as empty, so this alone does not tell a missing file from an
// empty one.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces earlier content but does not create the parent folder, so callers make it first. A
// short write counts as failure. Empty perms leave the mode as the file was created or already had
// it.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    f.close();
    return perms == QFile::Permissions{} || f.setPermissions(perms);
}

// A home, a data folder with both programs and both archives, and the host's defaults, all private
// to one test; the plugin is wired to them.
struct WorkingDirFixture : ::testing::Test {
    // Member order matters: defaults takes its path from data, and the plugin inside f keeps a
    // pointer to defaults. Members are destroyed in reverse, so the plugin goes before the
    // defaults, the folders and the clock.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    TempHome home;
    QTemporaryDir data;
    HostDefaults defaults{QDir(data.path()).filePath(QStringLiteral("conf/host_defaults.json"))};
    ov::test::HostFixture f;
    QString resources;

    // Stops short of calling prepare(), so a test can first remove a program, break an archive or
    // fill the working folder.
    void SetUp() override {
        resources = QDir(data.path()).filePath(QStringLiteral("resources"));
        ASSERT_TRUE(QDir().mkpath(resources));
        const auto exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        ASSERT_TRUE(writeFile(res("corvantisService"), "#!/bin/sh\necho helper\n", exec));
        ASSERT_TRUE(writeFile(res("corvantiscore"), "#!/bin/sh\necho core\n", exec));
        ASSERT_TRUE(writeGoodRuleset());
        ASSERT_TRUE(ov::test::writeZip(res("ui.zip"), {{QStringLiteral("ui/index.html"), "<html/>"}}));
        auto &preparer = f.plugin.workingDirectoryPreparer();
        preparer.setResourceFolder(resources);
        preparer.setDefaults(&defaults);
        preparer.setRulesetDelay(40ms);
    }

    QString res(const QString &name) const { return QDir(resources).filePath(name); }
    QString work(const QString &name) const { return home.workingFile(name); }
    // The extra ._ruleset entry lies at the top of the archive, so a test can check that such side
    // files do not reach the working folder.
    bool writeGoodRuleset() {
        return ov::test::writeZip(res("ruleset.zip"), {{QStringLiteral("ruleset/geoip-cn.srs"), "geoip"},
                                                       {QStringLiteral("ruleset/adblocksingbox.srs"), "adblock"},
                                                       {QStringLiteral("._ruleset"), "apple double"}});
    }
    // Only the second entry is damaged. An extraction that wrote straight into place would leave
    // geoip-cn.srs behind, which the tests would then notice.
    bool writeBrokenRuleset() {
        return ov::test::writeZip(res("ruleset.zip"), {{QStringLiteral("ruleset/geoip-cn.srs"), "geoip"},
                                                       {QStringLiteral("ruleset/adblocksingbox.srs"), "BROKEN-ENTRY-PAYLOAD"}}) &&
               ov::test::corruptEntryData(res("ruleset.zip"), "BROKEN-ENTRY-PAYLOAD");
    }
    void prepare() { f.plugin.prepareWorkingDirectory(); }
    bool rulesetsPresent() const { return QFileInfo::exists(work("ruleset/geoip-cn.srs")) && QFileInfo::exists(work("ruleset/adblocksingbox.srs")); }
    // Hidden entries are listed too, so a leftover temporary with a dot name would show up.
    // Sorting minds case, which puts corvantisService before corvantiscore, as 'S' sorts below
    // 'c'.
    QStringList workingEntries() const {
        return QDir(home.working()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

}  // namespace

TEST_F(WorkingDirFixture, FreshHomeGetsBothProgramsBothFoldersAndOnlyTheProgramsMarker) {
    prepare();
    EXPECT_EQ(readAll(work("corvantisService")), readAll(res("corvantisService")));
    EXPECT_EQ(readAll(work("corvantiscore")), readAll(res("corvantiscore")));
    EXPECT_TRUE(QFileInfo(work("corvantisService")).isExecutable());
    EXPECT_TRUE(QFileInfo(work("corvantiscore")).isExecutable());
    // The clock has not moved, so in a fresh home the rule sets come without the delay.
    EXPECT_TRUE(rulesetsPresent());
    EXPECT_EQ(readAll(work("ui/index.html")), "<html/>");
    EXPECT_FALSE(QFileInfo::exists(work("._ruleset")));
    EXPECT_TRUE(defaults.flag(kProgramsKey));
    // contains() is stricter than flag(): the key must not be stored at all, not even as false.
    EXPECT_FALSE(defaults.contains(kRulesetKey));
    EXPECT_EQ(modeOf(QDir(home.home).filePath(".corvantis")), 0700u);
    EXPECT_EQ(modeOf(home.working()), 0700u);
    EXPECT_EQ(workingEntries(), (QStringList{"corvantisService", "corvantiscore", "ruleset", "ui"}));
}

TEST_F(WorkingDirFixture, SecondLaunchLeavesProgramsAndReplacesRulesetsAfterTheDelay) {
    prepare();
    ASSERT_TRUE(writeFile(work("corvantisService"), "user's own"));  // must stay as it is
    ASSERT_TRUE(writeFile(work("ruleset/downloaded.srs"), "newer"));
    ASSERT_TRUE(QDir().mkpath(work("__MACOSX")));

    prepare();
    EXPECT_FALSE(QFileInfo::exists(work("ruleset")));  // removed now, extracted later
    EXPECT_FALSE(QFileInfo::exists(work("__MACOSX")));
    // The marker waits for the extraction; set at the removal, it would keep a later launch from
    // repeating a replacement that failed.
    EXPECT_FALSE(defaults.flag(kRulesetKey));
    // One millisecond short of the 40 ms delay, so nothing may have run yet; the next step reaches
    // exactly 40.
    clock->advance(39ms);
    EXPECT_FALSE(QFileInfo::exists(work("ruleset")));
    clock->advance(1ms);
    EXPECT_TRUE(defaults.flag(kRulesetKey));
    EXPECT_TRUE(rulesetsPresent());
    // This file went with the folder at the launch, before the extraction, which by itself keeps
    // files it finds.
    EXPECT_FALSE(QFileInfo::exists(work("ruleset/downloaded.srs")));
    EXPECT_EQ(readAll(work("corvantisService")), "user's own");

    // Third launch: the folder stays as it is.
    ASSERT_TRUE(writeFile(work("ruleset/downloaded.srs"), "newer"));
    prepare();
    clock->advance(40ms);
    EXPECT_TRUE(QFileInfo::exists(work("ruleset/downloaded.srs")));
}

// A core started before the delay is over must find its rule-set files: the extraction runs then.
TEST_F(WorkingDirFixture, AStartBeforeTheDelayBringsTheRuleSetsBackFirst) {
    auto &preparer = f.plugin.workingDirectoryPreparer();
    prepare();
    // With an hour's delay and a clock that is not advanced, only whenRulesetsPlaced can bring the
    // folder back.
    preparer.setRulesetDelay(std::chrono::hours(1));
    prepare();
    ASSERT_FALSE(QFileInfo::exists(work("ruleset")));

    bool presentAtStart = false;
    int starts = 0;
    preparer.whenRulesetsPlaced([&] {
        ++starts;
        presentAtStart = rulesetsPresent();
    });
    // Checked with no wait in between: the callback has already run, once, inside the call.
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(presentAtStart);
    EXPECT_TRUE(defaults.flag(kRulesetKey));

    // Nothing is pending any more: a later start leaves a refreshed folder alone.
    ASSERT_TRUE(writeFile(work("ruleset/downloaded.srs"), "newer"));
    preparer.whenRulesetsPlaced([&] { ++starts; });
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(QFileInfo::exists(work("ruleset/downloaded.srs")));
}

// The App's rule-set refresh may write the folder again between the launch's removal and the
// delayed extraction: its files are newer than the archive's and stay; the archive fills in the
// rest.
TEST_F(WorkingDirFixture, TheDelayedExtractionKeepsRuleSetsTheRefreshWroteMeanwhile) {
    prepare();
    // The first launch fills the folder at once; this second one removes it and leaves the
    // extraction pending.
    prepare();
    ASSERT_FALSE(QFileInfo::exists(work("ruleset")));
    ASSERT_TRUE(QDir().mkpath(work("ruleset")));
    ASSERT_TRUE(writeFile(work("ruleset/geoip-cn.srs"), "downloaded"));
    ASSERT_TRUE(writeFile(work("ruleset/geosite-x.srs"), "only downloaded"));
    clock->advance(40ms);
    ASSERT_TRUE(defaults.flag(kRulesetKey));
    // The merge goes file by file: the name found in both places keeps the downloaded bytes, and
    // the name found only in the archive is added.
    EXPECT_EQ(readAll(work("ruleset/geoip-cn.srs")), "downloaded");
    EXPECT_EQ(readAll(work("ruleset/geosite-x.srs")), "only downloaded");
    EXPECT_EQ(readAll(work("ruleset/adblocksingbox.srs")), "adblock");
    EXPECT_EQ(workingEntries(), (QStringList{"corvantisService", "corvantiscore", "ruleset", "ui"}));  // no temporary left
}

// Once the marker is set, the helper alone decides: while it is present nothing is copied, even
// with the core gone, and when it is missing both programs are copied.
TEST_F(WorkingDirFixture, WithTheMarkerSetAPresentHelperKeepsADeletedCoreAway) {
    prepare();
    ASSERT_TRUE(QFile::remove(work("corvantiscore")));
    prepare();
    EXPECT_FALSE(QFileInfo::exists(work("corvantiscore")));
    // A missing helper is restored, and then the core too.
    ASSERT_TRUE(QFile::remove(work("corvantisService")));
    prepare();
    EXPECT_TRUE(QFileInfo::exists(work("corvantisService")));
    EXPECT_TRUE(QFileInfo::exists(work("corvantiscore")));
}

TEST_F(WorkingDirFixture, WithoutTheMarkerBothProgramsAreReplaced) {
    ASSERT_TRUE(QDir().mkpath(home.working()));
    ASSERT_TRUE(writeFile(work("corvantisService"), "old helper"));
    // A non-empty folder under the core's name, so replacing it takes a recursive removal and not
    // just overwriting a file.
    ASSERT_TRUE(QDir().mkpath(work("corvantiscore/odd folder")));  // whatever is there goes
    prepare();
    EXPECT_EQ(readAll(work("corvantisService")), readAll(res("corvantisService")));
    EXPECT_EQ(readAll(work("corvantiscore")), readAll(res("corvantiscore")));
    EXPECT_TRUE(defaults.flag(kProgramsKey));
}

TEST_F(WorkingDirFixture, AMissingProgramLeavesTheMarkerUnsetAndTheOtherIsStillCopied) {
    ASSERT_TRUE(QFile::remove(res("corvantiscore")));
    prepare();
    EXPECT_TRUE(QFileInfo::exists(work("corvantisService")));
    EXPECT_FALSE(QFileInfo::exists(work("corvantiscore")));
    // The marker stands for the pair, so one copied program is not enough; left unset, it makes
    // the next launch try both again.
    EXPECT_FALSE(defaults.flag(kProgramsKey));
    EXPECT_TRUE(rulesetsPresent());  // the rest of the preparation still runs

    // Once the core ships, the next launch completes the copy.
    ASSERT_TRUE(writeFile(res("corvantiscore"), "core", QFile::ReadOwner | QFile::ExeOwner));
    prepare();
    EXPECT_EQ(readAll(work("corvantiscore")), "core");
    EXPECT_TRUE(defaults.flag(kProgramsKey));
}

TEST_F(WorkingDirFixture, AHalfFailedExtractionLeavesNoMarkerAndHealsOnTheNextLaunch) {
    // Second-launch path: rule sets present, marker unset, archive broken.
    prepare();
    ASSERT_TRUE(writeBrokenRuleset());
    prepare();
    clock->advance(40ms);
    // The sound first entry must not remain either: a partial folder would look present to the
    // next launch, which would then not extract at once.
    EXPECT_FALSE(QFileInfo::exists(work("ruleset")));
    EXPECT_FALSE(defaults.flag(kRulesetKey));
    EXPECT_EQ(workingEntries(), (QStringList{"corvantisService", "corvantiscore", "ui"}));  // no temporary left

    // The next launch finds no folder and extracts at once.
    ASSERT_TRUE(writeGoodRuleset());
    prepare();
    EXPECT_TRUE(rulesetsPresent());
    // This launch took the fresh-folder path, which sets no marker, so the delayed replacement is
    // still to come on a later launch.
    EXPECT_FALSE(defaults.flag(kRulesetKey));
}

TEST_F(WorkingDirFixture, ABrokenArchiveOnAFreshHomePlacesNothing) {
    ASSERT_TRUE(writeBrokenRuleset());
    prepare();
    EXPECT_FALSE(QFileInfo::exists(work("ruleset")));
    // The archives are handled independently: a failure in the rule sets does not hold back the ui
    // folder.
    EXPECT_TRUE(QFileInfo::exists(work("ui/index.html")));
}

TEST_F(WorkingDirFixture, TheDelayedExtractionDiesWithThePlugin) {
    // Fills the folder, so that the second plugin finds it present and takes the path with the
    // delay.
    prepare();
    auto *other = new ov::host::OvApplePlugin;
    other->workingDirectoryPreparer().setResourceFolder(resources);
    other->workingDirectoryPreparer().setDefaults(&defaults);
    other->workingDirectoryPreparer().setRulesetDelay(40ms);
    other->prepareWorkingDirectory();
    delete other;
    // Reaches the moment the extraction was due. A callback that outlived its plugin would run
    // here on a deleted object, or bring the folder back and set the marker.
    clock->advance(40ms);
    EXPECT_FALSE(QFileInfo::exists(work("ruleset")));
    EXPECT_FALSE(defaults.flag(kRulesetKey));
}

TEST_F(WorkingDirFixture, PathRowsAnswerAndCopyRulesetNeverAnswers) {
    auto path = f.call(QStringLiteral("getUserHomeWorkingPath"));
    ASSERT_TRUE(path && path->isSuccess());
    EXPECT_EQ(path->value, QVariant(home.working()));
    // Removes the parent as well, so the next call has to create both levels again.
    ASSERT_TRUE(QDir(QDir(home.home).filePath(".corvantis")).removeRecursively());
    path = f.call(QStringLiteral("getUserHomeWorkingPath"));
    ASSERT_TRUE(path && path->isSuccess());
    EXPECT_TRUE(QFileInfo(home.working()).isDir());  // created again
    EXPECT_EQ(modeOf(home.working()), 0700u);

    const auto workingDir = f.call(QStringLiteral("getWorkingDir"));
    ASSERT_TRUE(workingDir && workingDir->isSuccess());
    EXPECT_EQ(workingDir->value.typeId(), QMetaType::QString);
    EXPECT_TRUE(workingDir->value.toString().endsWith(QStringLiteral("/QWX4R7MPB2.quorvex/Library/Caches/Working")));

    // Placed off the UI thread after the App cleared its caches.
    EXPECT_FALSE(f.call(QStringLiteral("copyRuleset"), {}, 100).has_value());
    // No test step here calls prepare(), and the fake clock does not drive a worker, so this waits
    // in real time for the files themselves.
    EXPECT_TRUE(ov::test::waitUntil([&] { return rulesetsPresent(); }, 5000));
}

// A first start places the files on a worker while the window comes up; the App learns the
// folder only once they are there, so its own checks find what was copied.
TEST_F(WorkingDirFixture, ALaunchPreparesTheFolderOnAWorkerAndTheAppLearnsItOnceFilled) {
    // A core large enough that its copy is still under way when the App asks.
    const auto exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Replaces the small core from SetUp with 48 * 1024 * 1024 = 50331648 bytes; an answer given
    // too early would see a smaller size.
    ASSERT_TRUE(writeFile(res("corvantiscore"), QByteArray(48 * 1024 * 1024, 'c'), exec));
    ov::host::AppDelegate delegate(&f.plugin);
    ov::host::SystemWakeWatcher wake;
    delegate.applicationDidFinishLaunching(&wake);

    // A snapshot taken inside the answer's callback. Checking the disk after the wait would prove
    // less, since a copy that finished late would look the same as one finished in time.
    struct Seen {
        bool answered = false;
        QVariant path;
        qint64 coreSize = -1;
        bool rulesets = false;
        bool ui = false;
    };
    Seen seen;
    f.app.invokeMethod(QStringLiteral("getUserHomeWorkingPath"), {}, [&](const ov::engine::MethodResponse &r) {
        seen = {true, r.value, QFileInfo(work("corvantiscore")).size(), rulesetsPresent(),
                QFileInfo::exists(work("ui/index.html"))};
    });
    ASSERT_TRUE(ov::test::waitUntil([&] { return seen.answered; }, 20000));
    EXPECT_EQ(seen.path, QVariant(home.working()));
    EXPECT_EQ(seen.coreSize, 48 * 1024 * 1024);
    EXPECT_TRUE(seen.rulesets);
    EXPECT_TRUE(seen.ui);
    EXPECT_TRUE(QFileInfo::exists(work("corvantisService")));
    EXPECT_TRUE(defaults.flag(kProgramsKey));
    // By the time the answer has come, the preparation must also count as over, not just have its
    // files in place.
    EXPECT_FALSE(f.plugin.workingDirectoryPreparer().isPreparing());

    // Once prepared, the path is answered at once.
    const auto again = f.call(QStringLiteral("getUserHomeWorkingPath"));
    ASSERT_TRUE(again && again->isSuccess());
}

// The home's name holds a quote, double quotes, blanks and a literal $HOME. The path must be used
// character for character; passed through a shell unquoted, it would be split or expanded.
TEST(FilePath, HomeFoldersHandleBlanksQuotesAndDollars) {
    TempHome home(QStringLiteral("o'neil \"x\" $HOME"));
    EXPECT_EQ(homeWorkingDirectory(), home.working());
    EXPECT_TRUE(QFileInfo(home.working()).isDir());
}

TEST(FilePath, ExistingHomeFoldersArePutBackToOwnerOnly) {
    TempHome home;
    const QString root = QDir(home.home).filePath(QStringLiteral(".corvantis"));
    ASSERT_TRUE(QDir().mkpath(home.working()));
    // chmod sets the exact mode, whereas a mode given at creation would be narrowed by the umask.
    // Both levels are opened up, as each has to be put back.
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home.working()).constData(), 0755), 0);
    EXPECT_EQ(homeWorkingDirectory(), home.working());
    EXPECT_EQ(modeOf(root), mode_t(0700));
    EXPECT_EQ(modeOf(home.working()), mode_t(0700));

    // A link in its place is not followed: what it points at keeps its mode.
    QTemporaryDir elsewhere;
    // QTemporaryDir creates its folder for the owner only, so it is widened first; otherwise a
    // followed link would change nothing that could be seen.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(home.working()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.working()));
    // The returned path does not matter here, only what the call does to the link's target.
    homeWorkingDirectory();
    EXPECT_EQ(modeOf(elsewhere.path()), mode_t(0755));
}
