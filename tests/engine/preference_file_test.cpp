/*
 * Exercises a JSON-backed preference store against real files in a temporary folder that is new
 * for each test. The usual path is to open the store, or hand it a finished load, change values,
 * wait for the save, and then read the disk again through the static load, so that the answer
 * cannot come from the store's own memory. Saves start when the event loop turns: waitSaved needs
 * that loop, while flush and the destructor write without it. Later tests follow large texts,
 * which live in files of their own, can be let go from memory and are read on demand. Timing is
 * steered with a fake clock, held workers and values big enough to keep a save busy.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <optional>

#include "engine/preference_file.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/held_workers.h"
#include "tests/support/test_util.h"

using ov::engine::PreferenceFile;

namespace {

struct PreferenceFileTest : ::testing::Test {
    QTemporaryDir dir;
    // The prefs folder does not exist at first, so a first save has to create it. It also gives
    // tests a place to put a plain file that makes saving fail.
    QString path() const { return dir.filePath(QStringLiteral("prefs/store.json")); }

    // Answers empty bytes both for a file that cannot be opened and for one that is empty; a
    // caller who must tell them apart has to check existence as well.
    static QByteArray read(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure
    // therefore ends this helper, not the test that called it. The bytes are on disk once it
    // returns, since the QFile closes on leaving the scope.
    static void writeRaw(const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static mode_t mode(const QString &file) {
        // Zeroed first, so a path that cannot be examined yields mode 0 and fails a comparison
        // with 0600 or 0700 instead of comparing leftover memory.
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so an
        // unexpected special bit shows up too.
        return st.st_mode & 07777;
    }
    // The values a second reader finds on disk.
    QHash<QString, QVariant> onDisk() const {
        // Loading moves unreadable content aside, so this check can itself change the folder; the
        // expectation on setAsidePath below turns that case into a failure.
        auto loaded = PreferenceFile::load(path());
        EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.setAsidePath.isEmpty());
        return loaded.values;
    }
};

// Keeps the umask wide open while alive, to show the modes do not depend on it.
struct OpenUmask {
    // umask sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so it also covers files created by other threads while this object lives.
    mode_t previous = ::umask(0);
    ~OpenUmask() { ::umask(previous); }
};

}  // namespace

TEST_F(PreferenceFileTest, EveryKindComesBackWithItsKind) {
    struct Case {
        const char *key;
        QVariant written;
        QVariant expected;  // value and type a fresh reader sees
    };
    const qlonglong big = std::numeric_limits<qlonglong>::max();
    const qlonglong small = std::numeric_limits<qlonglong>::min();
    // Written and expected differ where the store widens a type: an int 7 returns as a 64-bit 7,
    // and a variant list holding nothing but strings returns as a string list. The 64-bit limits
    // catch a detour through double, which has 53 bits of precision and would round the largest
    // value up to 2^63.
    const std::vector<Case> cases = {
        {"text", QStringLiteral("héllo \"quoted\" 中文 😀"), QStringLiteral("héllo \"quoted\" 中文 😀")},
        {"emptyText", QString(""), QString("")},
        {"flagTrue", true, true},
        {"flagFalse", false, false},
        {"int", QVariant(int(7)), QVariant(qlonglong(7))},
        {"zero", QVariant(qlonglong(0)), QVariant(qlonglong(0))},
        {"negative", QVariant(qlonglong(-5)), QVariant(qlonglong(-5))},
        {"int64Max", QVariant(big), QVariant(big)},
        {"int64Min", QVariant(small), QVariant(small)},
        {"realWhole", 2.0, 2.0},  // stays a real although JSON writes it as 2
        {"realFraction", 0.1, 0.1},
        {"realHuge", -1e300, -1e300},
        {"list", QStringList{"a", "", "ü"}, QStringList{"a", "", "ü"}},
        {"emptyList", QStringList{}, QStringList{}},
        {"variantList", QVariantList{QStringLiteral("x"), QStringLiteral("y")}, QStringList{"x", "y"}},
    };
    {
        // The inner scope destroys the store before the disk is read, so the comparison sees what
        // a later run would find.
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        for (const Case &c : cases) ASSERT_TRUE(file.setValue(c.key, c.written)) << c.key;
        ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    }
    const auto values = onDisk();
    ASSERT_EQ(values.size(), qsizetype(cases.size()));
    for (const Case &c : cases) {
        const QVariant got = values.value(c.key);
        // The type is compared on its own because QVariant treats equal numbers of different types
        // as equal: a whole 2 would pass for the real 2.0 in the next check.
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.key;
        EXPECT_EQ(got, c.expected) << c.key;
    }
}

TEST_F(PreferenceFileTest, UnstorableValuesChangeNothing) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    // Gives the key a value first, so that a refused write which cleared or replaced it would be
    // noticed.
    ASSERT_TRUE(file.setValue("k", QStringLiteral("kept")));
    // The unsigned 1 would fit a signed 64-bit number, so it is refused for its type and not for
    // its size. The mixed list shows that one element that is not a string is enough to refuse the
    // whole list.
    const QVariant rejected[] = {
        QVariant(),
        QVariantMap{{"a", 1}},
        QVariant(std::nan("")),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariantList{QStringLiteral("a"), 1},
        QByteArray("bytes"),
        QVariant(qulonglong(1)),
    };
    for (const QVariant &value : rejected) {
        EXPECT_FALSE(file.setValue("k", value)) << value.typeName();
        EXPECT_EQ(file.value("k"), QVariant(QStringLiteral("kept")));
    }
}

TEST_F(PreferenceFileTest, ClosedFileRefusesWrites) {
    // Never opened, so the store does not know what the disk holds. Both kinds of change must
    // answer false and leave no file behind.
    PreferenceFile file(path());
    EXPECT_FALSE(file.setValue("k", true));
    EXPECT_FALSE(file.remove("k"));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(PreferenceFileTest, MissingFileIsAnEmptyStoreAndIsNotCreatedByReading) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(file.contains("anything"));
    EXPECT_FALSE(file.value("anything").isValid());
    // With nothing changed there is nothing to write, and flush counts that as success without
    // creating the file or its folder.
    EXPECT_TRUE(file.flush());
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(PreferenceFileTest, RemoveIsPersisted) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("a", 1);
    file.setValue("b", 2);
    // Puts "a" on disk before it is removed. Without this wait both changes could end up in one
    // save, and the test would not show that a later save takes a stored key out again.
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    ASSERT_TRUE(file.remove("a"));
    EXPECT_FALSE(file.contains("a"));
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    const auto values = onDisk();
    EXPECT_FALSE(values.contains("a"));
    EXPECT_EQ(values.value("b"), QVariant(qlonglong(2)));
}

TEST_F(PreferenceFileTest, FolderIs0700AndFile0600WhateverTheUmask) {
    // With an open umask, default creation modes would come out as 0666 and 0777, so 0600 and 0700
    // can only come from modes the store asks for itself.
    OpenUmask umaskZero;
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("token", QStringLiteral("secret"));
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    EXPECT_EQ(mode(path()), mode_t(0600));
    EXPECT_EQ(mode(QFileInfo(path()).absolutePath()), mode_t(0700));

    // Modes loosened by someone else are tightened again by the next save.
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    ::chmod(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), 0755);
    // Loosening the modes gives the store nothing to save; this change brings on the save that has
    // to tighten them.
    file.setValue("token", QStringLiteral("other"));
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    EXPECT_EQ(mode(path()), mode_t(0600));
    EXPECT_EQ(mode(QFileInfo(path()).absolutePath()), mode_t(0700));
}

TEST_F(PreferenceFileTest, UnreadableContentIsMovedAsideAndAFreshStoreStarts) {
    // The garbage bytes need their explicit length of 11 because they begin with a zero byte,
    // where a C string would end. The later cases are well-formed JSON that breaks one rule of the
    // layout each, so parsing successfully is not enough to be accepted.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"garbage", QByteArray("\x00\x01{not json", 11)},
        {"empty file", QByteArray()},
        {"truncated", QByteArray(R"({"version":1,"values":{"a":{"kind":"text","value":"x"})")},
        {"array root", QByteArray("[]")},
        {"unknown version", QByteArray(R"({"version":2,"values":{}})")},
        {"version as text", QByteArray(R"({"version":"1","values":{}})")},
        {"no values", QByteArray(R"({"version":1})")},
        {"unknown kind", QByteArray(R"({"version":1,"values":{"a":{"kind":"date","value":"x"}}})")},
        {"kind mismatch", QByteArray(R"({"version":1,"values":{"a":{"kind":"flag","value":"true"}}})")},
        {"fractional whole", QByteArray(R"({"version":1,"values":{"a":{"kind":"whole","value":1.5}}})")},
        {"list of numbers", QByteArray(R"({"version":1,"values":{"a":{"kind":"textList","value":[1]}}})")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Clears away the good store the previous round saved. The copies set aside by earlier
        // rounds stay, because they are counted at the end.
        QFile::remove(path());
        writeRaw(path(), bytes);
        PreferenceFile file(path());
        const auto loaded = PreferenceFile::load(path());
        ASSERT_TRUE(loaded.ok);
        EXPECT_TRUE(loaded.values.isEmpty());
        ASSERT_FALSE(loaded.setAsidePath.isEmpty());
        EXPECT_TRUE(loaded.setAsidePath.startsWith(path() + ".unreadable-"));
        EXPECT_EQ(read(loaded.setAsidePath), bytes);  // the user's data is kept as it was
        EXPECT_FALSE(QFileInfo::exists(path()));

        // adopt opens the store with a load that is already done. Calling open() instead would
        // read the path again, after the bad file had left it, and the result could not be tied to
        // the copy checked above.
        ASSERT_TRUE(file.adopt(loaded));
        file.setValue("fresh", true);
        ASSERT_TRUE(file.flush());
        EXPECT_EQ(onDisk().value("fresh"), QVariant(true));
        EXPECT_EQ(read(loaded.setAsidePath), bytes);
    }
    // Every case left its own copy.
    const QStringList aside = QDir(QFileInfo(path()).absolutePath()).entryList({"store.json.unreadable-*"}, QDir::Files);
    // Eleven cases must leave eleven files, so the names given to the copies have to differ even
    // when one case follows quickly on another.
    EXPECT_EQ(aside.size(), qsizetype(cases.size()));
}

TEST_F(PreferenceFileTest, PathThatCannotBeReadDoesNotOpenAndIsLeftAlone) {
    QDir().mkpath(path());  // a folder where the file should be
    // A path that cannot be read is an error and not bad content: ok is false, and nothing is
    // moved aside, unlike a file whose bytes make no sense.
    const auto loaded = PreferenceFile::load(path());
    EXPECT_FALSE(loaded.ok);
    EXPECT_FALSE(loaded.error.isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    PreferenceFile file(path());
    EXPECT_FALSE(file.open());
    // After a failed open the store stays closed and refuses changes, just like one that was never
    // opened.
    EXPECT_FALSE(file.setValue("k", true));
}

TEST_F(PreferenceFileTest, BurstOfChangesIsOneSave) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    QSignalSpy saves(&file, &PreferenceFile::saveFinished);
    // No event loop turn happens inside this loop, so the 100 changes gather before a save can
    // start, and the wait below sees a single saveFinished.
    for (int i = 0; i < 100; ++i) file.setValue(QStringLiteral("k%1").arg(i), i);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(onDisk().size(), 100);
}

TEST_F(PreferenceFileTest, AwaitedWriteIsOnDiskWhileOthersKeepWriting) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    // Each await must see its own value on disk, also when it was made while an earlier save
    // was still running.
    for (int i = 0; i < 20; ++i) {
        file.setValue("counter", i);
        // Makes the file larger, so a save takes longer and is more likely to overlap with the
        // next change.
        file.setValue("padding", QString(20000, QLatin1Char('x')));
        // For i = 0, 3, 6 and so on up to 18, a save may already be running or finished when the
        // wait begins. In the other rounds it first gets its chance inside waitFor, so both orders
        // are covered.
        if (i % 3 == 0) QCoreApplication::processEvents();  // let some saves start in between
        ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
        ASSERT_EQ(onDisk().value("counter"), QVariant(qlonglong(i)));
    }
}

TEST_F(PreferenceFileTest, FailedSaveReportsFalseKeepsTheValueAndRetriesOnNextChange) {
    // A plain file where the folder should be: the save cannot create its folder.
    const QString blocker = dir.filePath("prefs");
    writeRaw(blocker, "not a folder");
    PreferenceFile file(path());
    // Opening succeeds although the folder's place is taken by a plain file: there is no store to
    // read, which counts as an empty one, and the trouble appears when saving.
    ASSERT_TRUE(file.open());
    file.setValue("k", QStringLiteral("v"));
    EXPECT_FALSE(QCoro::waitFor(file.waitSaved()));
    EXPECT_EQ(file.value("k"), QVariant(QStringLiteral("v")));
    // flush makes its own attempt and reports that it failed, too, rather than answering from the
    // earlier result.
    EXPECT_FALSE(file.flush());

    QFile::remove(blocker);
    // Changes a different key on purpose. The save it triggers must also carry "k", whose change
    // was still unsaved after the failures.
    file.setValue("other", true);
    EXPECT_TRUE(QCoro::waitFor(file.waitSaved()));
    const auto values = onDisk();
    EXPECT_EQ(values.value("k"), QVariant(QStringLiteral("v")));
    EXPECT_EQ(values.value("other"), QVariant(true));
}

TEST_F(PreferenceFileTest, FailedSavesAreRetriedOnAGrowingBackOffUntilOneLands) {
    using namespace std::chrono_literals;
    // Declared before the store, so the fake clock is in place when the store is built and
    // outlives it when the locals are destroyed in reverse order.
    ov::test::ScopedShared<ov::Clock, ov::test::FakeClock> clock;
    const QString blocker = dir.filePath("prefs");
    writeRaw(blocker, "not a folder");
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    // First pause and longest pause. Doubling from 40 ms gives 80 and then 160, and the next step
    // stays at 160 instead of going to 320.
    file.setRetryDelays(40ms, 160ms);
    int failures = 0;
    QObject::connect(&file, &PreferenceFile::saveFinished, &file, [&](bool ok) {
        if (!ok) ++failures;
    });
    file.setValue("k", QStringLiteral("v"));
    EXPECT_FALSE(QCoro::waitFor(file.waitSaved()));
    // Nothing changes meanwhile: the timer alone tries again, each pause twice the last, up to
    // the longest.
    for (const std::chrono::milliseconds pause : {40ms, 80ms, 160ms, 160ms}) {
        SCOPED_TRACE(pause.count());
        // Exactly one retry may be waiting, with exactly this pause; a second timer in the list
        // would fail here.
        ASSERT_EQ(clock->pendingDelays(), QList{pause});
        const int before = failures;
        // Stops one millisecond short, for instance at 39 of 40 ms, to show that the retry does
        // not come early. The next advance completes the pause.
        clock->advance(pause - 1ms);
        EXPECT_EQ(failures, before);
        clock->advance(1ms);
        // Advancing the clock fires the timer, but the outcome of the save arrives through the
        // event loop in real time, so it has to be waited for. Reading the pending delay at the
        // top of the next round relies on that failure having been reported.
        ASSERT_TRUE(ov::test::waitUntil([&] { return failures == before + 1; }));
    }

    QFile::remove(blocker);
    // Created once the obstacle is gone, so it holds none of the earlier failures and its first
    // entry comes from the retry below.
    QSignalSpy saves(&file, &PreferenceFile::saveFinished);
    clock->advance(160ms);
    ASSERT_TRUE(ov::test::waitUntil([&] { return !saves.isEmpty(); }));
    EXPECT_TRUE(saves.last().first().toBool());
    EXPECT_EQ(onDisk().value("k"), QVariant(QStringLiteral("v")));
    EXPECT_EQ(clock->pendingCount(), 0) << "nothing is retried once the file holds every change";
}

TEST_F(PreferenceFileTest, AWaiterWokenByAFlushThatEndsTwoSavesAtOnceIsSafe) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    // Two million characters are meant to keep the save busy long enough for the next change and
    // the flush to arrive while it is running.
    file.setValue("big", QString(2'000'000, QLatin1Char('b')));
    QCoreApplication::processEvents();  // the save of "big" starts
    file.setValue("late", true);
    bool done = false, saved = false;
    // The lambda captures nothing and takes references as parameters. The closure is a temporary
    // that dies at the end of this statement while the coroutine is still suspended, so captures
    // would dangle; parameters live in the coroutine's own frame, and they refer to locals that
    // outlast the waits below.
    [](PreferenceFile &f, bool &d, bool &s) -> QCoro::Task<void> {
        s = co_await f.waitSaved();
        // Set last, so once done is true, saved already holds the final answer.
        d = true;
    }(file, done, saved);
    ASSERT_TRUE(file.flush());  // ends the save in flight and writes the rest: two outcomes
    EXPECT_TRUE(ov::test::waitUntil([&] { return done; }));
    ASSERT_TRUE(ov::test::waitSettled());  // a second outcome for the woken waiter would have come by now
    EXPECT_TRUE(saved);
}

TEST_F(PreferenceFileTest, FlushWritesWithoutAnEventLoop) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("k", QStringLiteral("v"));
    ASSERT_TRUE(file.flush());  // no event loop turn since the change
    EXPECT_EQ(onDisk().value("k"), QVariant(QStringLiteral("v")));
}

TEST_F(PreferenceFileTest, FlushWaitsForASaveInFlightThenWritesTheRest) {
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("big", QString(2'000'000, QLatin1Char('b')));
    QCoreApplication::processEvents();  // the save of "big" starts
    file.setValue("late", true);
    // "late" was set after the running save had started, so waiting for that save is not enough;
    // flush has to write once more before it returns.
    ASSERT_TRUE(file.flush());
    const auto values = onDisk();
    EXPECT_EQ(values.value("big").toString().size(), 2'000'000);
    EXPECT_EQ(values.value("late"), QVariant(true));
}

TEST_F(PreferenceFileTest, DestroyingTheStoreWritesPendingChanges) {
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        // Neither a flush nor an event loop turn follows, so the value can reach the disk only
        // through the destructor at the closing brace.
        file.setValue("k", 3.5);
    }
    EXPECT_EQ(onDisk().value("k"), QVariant(3.5));
}

TEST_F(PreferenceFileTest, EveryMissingFolderIsCreated0700WhateverTheUmask) {
    OpenUmask umaskZero;
    const QString deep = dir.filePath("a/b/c/store.json");
    PreferenceFile file(deep);
    ASSERT_TRUE(file.open());
    file.setValue("k", true);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    // Checks each level that had to be created and not just the innermost one, since a parent left
    // at 0777 would pass unnoticed otherwise.
    for (const char *folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode(dir.filePath(folder)), mode_t(0700)) << folder;
    EXPECT_EQ(mode(deep), mode_t(0600));
}

TEST_F(PreferenceFileTest, OpeningRemovesTemporariesAKilledWriterLeftBehind) {
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("k", QStringLiteral("v"));
        // One character over the limit is enough to give the text a file of its own, which the
        // cleaning must later tell apart from the leftovers.
        file.setValue("large", QString(PreferenceFile::kLargeTextChars + 1, QLatin1Char('L')));
        ASSERT_TRUE(file.flush());
    }
    const QDir folder(QFileInfo(path()).absolutePath());
    const QStringList valueFiles = folder.entryList({"store.json.value-*"}, QDir::Files);
    ASSERT_EQ(valueFiles.size(), 1);
    // What a writer killed between linking and renaming leaves, and what is not ours.
    const QStringList stale = {"store.json.AbC12z", "store.json.000000", valueFiles.first() + ".Xy9Q0w",
                               "store.json.value-0123456789abcdef0123456789abcdef"};
    // Near misses that must survive. The removed temporaries end in a dot and six characters,
    // while "abc" has three, "toolong1" has eight, and "store.jsonAbC12z" lacks the dot. The
    // unnamed value file above, by contrast, has a well-formed name but goes because no entry of
    // the store refers to it.
    const QStringList kept = {"store.json.unreadable-20260101-000000-000", "store.json.toolong1", "store.json.abc",
                              "other.json.AbC12z", "store.jsonAbC12z", "notes.txt"};
    for (const QString &name : stale + kept) writeRaw(folder.filePath(name), "x");

    PreferenceFile reopened(path());
    // Opening does the cleaning. The store's own value file has to be known as used by then, or
    // "large" would be deleted along with the stale files.
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.value("k"), QVariant(QStringLiteral("v")));
    EXPECT_EQ(reopened.value("large").toString().size(), PreferenceFile::kLargeTextChars + 1);
    for (const QString &name : stale) EXPECT_FALSE(folder.exists(name)) << name.toStdString();
    for (const QString &name : kept + valueFiles) EXPECT_TRUE(folder.exists(name)) << name.toStdString();
}

namespace {

// The file names of the store's folder with their inode numbers.
QHash<QString, ino_t> inodes(const QString &folder) {
    QHash<QString, ino_t> found;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        struct stat st {};
        ::stat(QFile::encodeName(folder + "/" + name).constData(), &st);
        found.insert(name, st.st_ino);
    }
    return found;
}

}  // namespace

TEST_F(PreferenceFileTest, ALargeValueLivesInItsOwnFileAndASmallChangeLeavesItAlone) {
    const QString folder = QFileInfo(path()).absolutePath();
    const QString large(5'000'000, QLatin1Char('n'));
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("keyNodeList", large);
    file.setValue("flag", false);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    const auto before = inodes(folder);
    ASSERT_EQ(before.size(), 2) << QStringList(before.keys()).join(' ').toStdString();
    // Five million characters sit elsewhere, so the store itself stays under a kilobyte and is
    // cheap to rewrite.
    EXPECT_LT(QFileInfo(path()).size(), 1024);

    // A flag change rewrites the small store only: the value's file is the same file.
    QSignalSpy saves(&file, &PreferenceFile::saveFinished);
    file.setValue("flag", true);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    const auto after = inodes(folder);
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    for (auto it = before.begin(); it != before.end(); ++it) {
        // The store file is left out because the flag change has to rewrite it.
        if (it.key() != "store.json") {
            // A missing name yields 0 here, so a value file that disappeared or was renamed fails
            // the comparison as well.
            EXPECT_EQ(after.value(it.key()), it.value()) << "rewritten: " << it.key().toStdString();
        }
    }
    // Still the store and one value file: the second save left neither a temporary nor a second
    // copy behind.
    EXPECT_EQ(after.size(), 2);
    for (const QString &name : after.keys()) EXPECT_EQ(mode(folder + "/" + name), mode_t(0600)) << name.toStdString();
    auto values = onDisk();
    EXPECT_EQ(values.value("keyNodeList").toString(), large);
    EXPECT_EQ(values.value("flag"), QVariant(true));
}

TEST_F(PreferenceFileTest, LargeValuesChangeShrinkAndGoWithoutLeavingFiles) {
    const QString folder = QFileInfo(path()).absolutePath();
    // The limit counts QString characters, which are UTF-16 units, and not the bytes written to
    // disk.
    const qsizetype limit = PreferenceFile::kLargeTextChars;
    const auto valueFiles = [&] { return QDir(folder).entryList({"store.json.value-*"}, QDir::Files); };
    struct Step {
        const char *name;
        std::optional<QString> value;  // none: removed
        qsizetype expectedValueFiles;
    };
    // The steps share one key and one store, so their order matters: each begins with the files
    // the step before it left. A text of exactly the limit stays inside the store, and one
    // character more moves it out.
    const Step steps[] = {
        {"at the limit stays inside", QString(limit, QLatin1Char('a')), 0},
        {"over the limit moves out", QString(limit + 1, QLatin1Char('b')) + QStringLiteral("é世"), 1},
        {"a changed large value replaces its file", QString(limit + 5, QLatin1Char('c')), 1},
        {"shrunk comes back inside", QStringLiteral("small"), 0},
        {"large again", QString(limit * 2, QLatin1Char('d')), 1},
        {"removed", std::nullopt, 0},
    };
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.value)
            file.setValue("v", *step.value);
        else
            file.remove("v");
        ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
        // Saving a changed large text must also remove the file of the old one; otherwise the
        // third step would count two.
        EXPECT_EQ(valueFiles().size(), step.expectedValueFiles);
        // A removed key reads as an invalid QVariant, which differs from a stored empty text.
        EXPECT_EQ(onDisk().value("v"), step.value ? QVariant(*step.value) : QVariant());
    }
}

TEST_F(PreferenceFileTest, FlushAfterAFlagChangeKeepsTheLargeValue) {
    const QString large(300'000, QLatin1Char('x'));
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("large", large);
        QCoreApplication::processEvents();  // its save starts
        file.setValue("flag", true);
        ASSERT_TRUE(file.flush());
    }
    {
        // In this second run nobody sets "large" again. The flush below must carry it over from
        // what was loaded instead of writing only what changed.
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.value("large").toString(), large);
        file.setValue("flag", false);
        ASSERT_TRUE(file.flush());
    }
    const auto values = onDisk();
    EXPECT_EQ(values.value("large").toString(), large);
    EXPECT_EQ(values.value("flag"), QVariant(false));
    // One value file after two runs shows that neither the overlapping save nor the reopened store
    // left a duplicate.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList({"store.json.value-*"}, QDir::Files).size(), 1);
}

TEST_F(PreferenceFileTest, ALargeValueLetGoReadsBackIdenticallyAndStaysNamedBySaves) {
    const QString folder = QFileInfo(path()).absolutePath();
    // Ends in characters of two and three UTF-8 bytes and a newline, so a wrong encoding, a cut
    // tail or trimmed whitespace would break the comparison.
    const QString large = QString(PreferenceFile::kLargeTextChars * 3, QLatin1Char('r')) + QStringLiteral("é世\n");
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("record", large);
    // Not on disk yet: nothing to read back from, so it stays.
    EXPECT_FALSE(file.letGo("record"));
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    file.setValue("small", QStringLiteral("s"));
    EXPECT_FALSE(file.letGo("small"));  // kept inside the store, not in a file of its own
    EXPECT_FALSE(file.letGo("absent"));
    const quint64 revision = file.revision("record");
    ASSERT_TRUE(file.letGo("record"));
    EXPECT_EQ(file.revision("record"), revision);  // the value did not change
    EXPECT_TRUE(file.contains("record"));
    // The type is known without reading the text back, so asking for it is cheap even after
    // letting go.
    EXPECT_EQ(file.typeIdOf("record"), QMetaType::QString);
    EXPECT_EQ(file.typeIdOf("absent"), QMetaType::UnknownType);
    // The text is no longer held in memory, so this call has to read it from the value file before
    // it returns.
    EXPECT_EQ(file.value("record"), QVariant(large));

    // Other changes are saved without the value in memory; its file is named again, not rewritten.
    const auto before = inodes(folder);
    file.setValue("flag", true);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    const auto after = inodes(folder);
    for (auto it = before.begin(); it != before.end(); ++it) {
        // The same inode shows that the save referred to the existing file. Writing it anew would
        // have needed the text that had been let go.
        if (it.key() != "store.json") EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(onDisk().value("record"), QVariant(large));
    EXPECT_EQ(file.value("record"), QVariant(large));

    // A reopened store reads it as before; after letting go again, so does a flush.
    {
        PreferenceFile reopened(path());
        ASSERT_TRUE(reopened.open());
        // Possible right after opening: the loaded text and its file agree, so no save is needed
        // first.
        ASSERT_TRUE(reopened.letGo("record"));
        reopened.setValue("flag", false);
        ASSERT_TRUE(reopened.flush());
        EXPECT_EQ(reopened.value("record"), QVariant(large));
    }
    EXPECT_EQ(onDisk().value("record"), QVariant(large));
}

TEST_F(PreferenceFileTest, AValueLetGoCanBeReplacedOrRemoved) {
    const QString folder = QFileInfo(path()).absolutePath();
    const auto valueFiles = [&] { return QDir(folder).entryList({"store.json.value-*"}, QDir::Files); };
    const QString first(PreferenceFile::kLargeTextChars + 10, QLatin1Char('1'));
    const QString second(PreferenceFile::kLargeTextChars + 20, QLatin1Char('2'));
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    file.setValue("record", first);
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    ASSERT_TRUE(file.letGo("record"));
    const quint64 revision = file.revision("record");

    file.setValue("record", second);
    // A new value gets a new revision, whereas letting go keeps the old one. A caller can
    // therefore use the revision to notice real changes.
    EXPECT_NE(file.revision("record"), revision);
    EXPECT_EQ(file.value("record"), QVariant(second));  // memory answers before the save
    EXPECT_FALSE(file.letGo("record"));                 // its file holds the old value
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    EXPECT_EQ(onDisk().value("record"), QVariant(second));
    EXPECT_EQ(valueFiles().size(), 1);

    ASSERT_TRUE(file.letGo("record"));
    // Removing must work from the name alone, as the text is not in memory at this point.
    ASSERT_TRUE(file.remove("record"));
    EXPECT_FALSE(file.contains("record"));
    EXPECT_FALSE(file.value("record").isValid());
    ASSERT_TRUE(QCoro::waitFor(file.waitSaved()));
    EXPECT_FALSE(onDisk().contains("record"));
    // The save that drops the key also deletes its file, even though the text was not held in
    // memory.
    EXPECT_TRUE(valueFiles().isEmpty());
}

TEST_F(PreferenceFileTest, AValueFileThatIsGoneLosesOnlyItsValue) {
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("large", QString(PreferenceFile::kLargeTextChars + 1, QLatin1Char('x')));
        file.setValue("small", 7);
        ASSERT_TRUE(file.flush());
    }
    QDir folder(QFileInfo(path()).absolutePath());
    // Leaves the store naming a file that no longer exists, while store.json itself stays well
    // formed.
    for (const QString &name : folder.entryList({"store.json.value-*"}, QDir::Files)) folder.remove(name);
    const auto loaded = PreferenceFile::load(path());
    ASSERT_TRUE(loaded.ok);
    // A missing value file is not treated as unreadable content. The store stays in place, and
    // just the key concerned is absent.
    EXPECT_TRUE(loaded.setAsidePath.isEmpty());
    EXPECT_FALSE(loaded.values.contains("large"));
    EXPECT_EQ(loaded.values.value("small"), QVariant(qlonglong(7)));
}

TEST_F(PreferenceFileTest, AStoreNamingAFileOutsideItsOwnIsSetAside) {
    // Four ways for a name to be wrong: a path leading upwards, an absolute path, the right prefix
    // with a malformed ending, and a well-formed ending under another store's name.
    for (const char *file : {"../elsewhere", "/etc/passwd", "store.json.value-XYZ", "other.json.value-0123456789abcdef0123456789abcdef"}) {
        SCOPED_TRACE(file);
        QFile::remove(path());
        // For the first case the pieces join into
        // {"version":1,"values":{"a":{"kind":"text","file":"../elsewhere"}}}, which is valid JSON
        // and wrong in the file name alone.
        writeRaw(path(), QByteArray(R"({"version":1,"values":{"a":{"kind":"text","file":")") + file + "\"}}}");
        const auto loaded = PreferenceFile::load(path());
        ASSERT_TRUE(loaded.ok);
        // Stricter than for a value file that is merely gone: a name the store would not have
        // given makes the whole content count as unreadable.
        EXPECT_FALSE(loaded.setAsidePath.isEmpty());
        EXPECT_TRUE(loaded.values.isEmpty());
    }
}

TEST_F(PreferenceFileTest, LargeValuesReadOnDemandStayInTheirFilesUntilAskedFor) {
    const QString record = QString(PreferenceFile::kLargeTextChars * 2, QLatin1Char('r')) + QStringLiteral("é世\n");
    const QString list(PreferenceFile::kLargeTextChars + 5, QLatin1Char('l'));
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("record", record);
        file.setValue("list", list);
        file.setValue("small", QStringLiteral("s"));
        ASSERT_TRUE(file.flush());
    }
    // Only large texts live in files: a small value named on demand is read as any other.
    auto loaded = PreferenceFile::load(path(), {"record", "small"});
    ASSERT_TRUE(loaded.ok);
    EXPECT_FALSE(loaded.values.contains("record"));
    // onDisk lists the keys whose text was left unread. "small" was requested too but is absent
    // here, and "list" was read at once because it was not named.
    EXPECT_EQ(loaded.onDisk, QSet<QString>{"record"});
    EXPECT_EQ(loaded.values.value("list"), QVariant(list));
    EXPECT_EQ(loaded.values.value("small"), QVariant(QStringLiteral("s")));

    PreferenceFile file(path());
    ASSERT_TRUE(file.adopt(std::move(loaded)));
    EXPECT_TRUE(file.contains("record"));
    EXPECT_EQ(file.typeIdOf("record"), QMetaType::QString);
    // Answers true although the text was never in memory: what counts is that a current file
    // stands behind the key.
    EXPECT_TRUE(file.letGo("record"));
    EXPECT_EQ(QCoro::waitFor(file.readValue("record")), QVariant(record));
    EXPECT_EQ(QCoro::waitFor(file.readValue("list")), QVariant(list));
    EXPECT_FALSE(QCoro::waitFor(file.readValue("absent")).isValid());
    EXPECT_EQ(file.value("record"), QVariant(record));
    // As UTF-8: the file's bytes, or the text in memory converted; nothing for what is no text.
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("record")), std::optional<QByteArray>(record.toUtf8()));
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("list")), std::optional<QByteArray>(list.toUtf8()));
    file.setValue("flag", true);
    // An existing value that is not a text gives nullopt, just like a missing key, so the caller
    // cannot tell the two apart from this answer.
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("flag")), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("absent")), std::nullopt);

    // Saves name its file again without having read it.
    file.setValue("small", QStringLiteral("t"));
    // Must succeed without the text of "record" at hand; the save writes the reference to its file
    // and leaves that file alone.
    ASSERT_TRUE(file.flush());
    EXPECT_EQ(onDisk().value("record"), QVariant(record));

    // A value file gone before the start loses that value only, as when it is read at once.
    QDir folder(QFileInfo(path()).absolutePath());
    for (const QString &name : folder.entryList({"store.json.value-*"}, QDir::Files)) folder.remove(name);
    const auto lost = PreferenceFile::load(path(), {"record"});
    ASSERT_TRUE(lost.ok);
    EXPECT_TRUE(lost.setAsidePath.isEmpty());
    // The key has to be absent from all three collections. Left in onDisk or valueFiles, it would
    // promise a text that has no file behind it.
    EXPECT_FALSE(lost.values.contains("record") || lost.onDisk.contains("record") || lost.valueFiles.contains("record"));
    EXPECT_EQ(lost.values.value("small"), QVariant(QStringLiteral("t")));
}

TEST_F(PreferenceFileTest, AReadOnDemandAnswersTheValueAsItIsWhenItEnds) {
    const QString first(PreferenceFile::kLargeTextChars * 40, QLatin1Char('1'));
    const QString second(PreferenceFile::kLargeTextChars + 2, QLatin1Char('2'));
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("record", first);
        ASSERT_TRUE(file.flush());
    }
    struct Case {
        const char *name;
        // Runs after the reads have been started and before they can finish, so it decides which
        // value they should answer.
        std::function<void(PreferenceFile &)> meanwhile;
        QVariant expected;
    };
    const std::vector<Case> cases = {
        // The save removes the file the read may still be about to open.
        {"replaced and saved", [&](PreferenceFile &f) { f.setValue("record", second); ASSERT_TRUE(f.flush()); }, second},
        {"replaced, not saved yet", [&](PreferenceFile &f) { f.setValue("record", second); }, second},
        {"removed and saved", [](PreferenceFile &f) { f.remove("record"); ASSERT_TRUE(f.flush()); }, QVariant()},
        {"left alone", [](PreferenceFile &) {}, first},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a fresh copy of the saved folder, because the changes below rewrite
        // or delete its files and the next case needs the first text again.
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QDir(copy).removeRecursively();
        QDir().mkpath(copy);
        const QString folder = QFileInfo(path()).absolutePath();
        for (const QString &name : QDir(folder).entryList(QDir::Files)) QFile::copy(folder + '/' + name, copy + '/' + name);
        PreferenceFile file(copy + QStringLiteral("/store.json"));
        ASSERT_TRUE(file.adopt(PreferenceFile::load(file.path(), {"record"})));
        // The reads' workers wait until the change is made: a read can be quicker than it.
        ov::test::HeldWorkers held;
        // A QCoro task starts running when it is called, so both reads are already under way, up
        // to the held workers, before the change is made.
        auto reading = file.readValue("record");
        auto readingUtf8 = file.readUtf8("record");
        // Some cases flush here while the workers are still held, so flush must be able to finish
        // without them or this line would never return.
        c.meanwhile(file);
        held.letGo();
        EXPECT_EQ(QCoro::waitFor(std::move(reading)), c.expected);
        const std::optional<QByteArray> utf8 = QCoro::waitFor(std::move(readingUtf8));
        // Both reads must agree: the UTF-8 of the same expected text, or nullopt where the value
        // was removed.
        EXPECT_EQ(utf8, c.expected.isValid() ? std::optional<QByteArray>(c.expected.toString().toUtf8()) : std::nullopt);
    }
}

// A value on disk is read, never mapped: another process that rewrites its file in place (cut
// short, then written over) changes nothing that was read, and kills nothing.
TEST_F(PreferenceFileTest, AValueReadFromItsFileStaysWholeWhenTheFileIsRewrittenInPlace) {
    // Plain ASCII, so characters and bytes are equal in number and the file's content can be
    // compared directly with this array.
    const QByteArray record(PreferenceFile::kLargeTextChars * 8 + 5, 'r');
    {
        PreferenceFile file(path());
        ASSERT_TRUE(file.open());
        file.setValue("record", QString::fromLatin1(record));
        ASSERT_TRUE(file.flush());
    }
    PreferenceFile file(path());
    ASSERT_TRUE(file.adopt(PreferenceFile::load(path(), {"record"})));
    const std::optional<QByteArray> read = QCoro::waitFor(file.readUtf8("record"));
    ASSERT_TRUE(read);
    const QDir folder = QFileInfo(path()).absoluteDir();
    const QStringList files = folder.entryList({"store.json.value-*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile inPlace(folder.filePath(files[0]));
    ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));  // the same file, not a new one renamed over it
    // Touching a mapping of the file beyond its new end would raise SIGBUS, so the comparison
    // right after this would end the process if the bytes were not a copy.
    ASSERT_TRUE(inPlace.resize(0));
    EXPECT_EQ(*read, record);
    ASSERT_EQ(inPlace.write("short"), 5);
    // Closing pushes out what QFile still buffers; the read below depends on finding all five
    // bytes.
    inPlace.close();
    EXPECT_EQ(*read, record);
    // The key's text is read from the file anew rather than remembered from the first call, so it
    // follows whatever the file holds now.
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("record")), std::optional<QByteArray>("short"));

    // A file that cannot be read gives nothing.
    ASSERT_TRUE(QFile::remove(inPlace.fileName()));
    // nullopt, not empty bytes, so a failed read cannot be mistaken for an empty text.
    EXPECT_EQ(QCoro::waitFor(file.readUtf8("record")), std::nullopt);
}

// A large text given as its UTF-8 is kept and written as those bytes, and reads as the same text
// on every road; a small one is an ordinary text.
TEST_F(PreferenceFileTest, ATextGivenAsUtf8ReadsAsTheSameTextOnEveryRoad) {
    // The three characters take 1 + 1 + 2 = 4 UTF-16 units, so half the limit in repetitions makes
    // about twice the limit. In UTF-8 they take 2 + 3 + 4 = 9 bytes, so mixing up the two lengths
    // would show.
    const QString large = QStringLiteral("é€😀").repeated(PreferenceFile::kLargeTextChars / 2);
    PreferenceFile file(path());
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.setUtf8("record", large.toUtf8()));
    ASSERT_TRUE(file.setUtf8("small", QByteArray("s\xc3\xa9")));
    for (const char *key : {"record", "small"}) {
        SCOPED_TRACE(key);
        // The expected text is decoded from the same bytes that were handed in, so every way of
        // reading is measured against one string.
        const QString expected = QString::fromUtf8(key == QLatin1String("record") ? large.toUtf8() : QByteArray("s\xc3\xa9"));
        EXPECT_EQ(file.typeIdOf(key), QMetaType::QString);
        EXPECT_EQ(file.value(key), QVariant(expected));
        EXPECT_EQ(QCoro::waitFor(file.readValue(key)), QVariant(expected));
        EXPECT_EQ(QCoro::waitFor(file.readUtf8(key)), std::optional<QByteArray>(expected.toUtf8()));
    }
    ASSERT_TRUE(file.flush());
    // Possible after the flush, when the bytes are in a file. The comparison that follows
    // therefore reads from disk and no longer from the bytes that were given.
    EXPECT_TRUE(file.letGo("record"));
    EXPECT_EQ(file.value("record"), QVariant(large));
    EXPECT_EQ(onDisk().value("record"), QVariant(large));
    EXPECT_EQ(onDisk().value("small"), QVariant(QStringLiteral("sé")));
    // Replaced by an ordinary text, and the other way round.
    ASSERT_TRUE(file.setValue("record", QStringLiteral("plain")));
    // The two keys swap places: "small" now needs a file of its own, while "record" returns into
    // the store, each changing between the two ways of setting a text.
    ASSERT_TRUE(file.setUtf8("small", large.toUtf8()));
    ASSERT_TRUE(file.flush());
    EXPECT_EQ(onDisk().value("record"), QVariant(QStringLiteral("plain")));
    EXPECT_EQ(onDisk().value("small"), QVariant(large));
}
