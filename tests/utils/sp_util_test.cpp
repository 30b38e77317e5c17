/*
 * Exercises the preference store through its typed accessors, its declared preferences and its
 * file class, checking values both in memory and as a separate load finds them on disk. The SpUtil
 * and Prefs tests work on one process-wide store, so a value left by one test is visible to those
 * after it; the fresh-install test therefore has to come before the tests that store the keys it
 * reads. PreferenceStoreTest builds stores on temporary paths instead. SpUtilProcesses starts a
 * helper program with its own config home, for what one process cannot show: restarts, first use
 * of a closed store and being killed during a save.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "orvane/generated/s.h"
#include "orvane/utils/feedback.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/test_util.h"

using ov::engine::PreferenceFile;
using namespace ov;

namespace {

// The task's result type picks the overload. The task is taken by value, so a named task has to be
// moved in.
QVariant await(QCoro::Task<QVariant> task) { return QCoro::waitFor(std::move(task)); }
bool await(QCoro::Task<bool> task) { return QCoro::waitFor(std::move(task)); }

// What a second reader finds in the shared store's file.
QHash<QString, QVariant> sharedOnDisk() {
    // Loads the file anew instead of asking the open store, so a match proves that the save
    // reached the disk and not just memory. The check is an EXPECT because gtest's ASSERT macros
    // need a function returning void.
    auto loaded = PreferenceFile::load(PreferenceStore::defaultPath());
    EXPECT_TRUE(loaded.ok);
    return loaded.values;
}

// Runs the helper program with its own config home; its standard output.
struct Child {
    // Lives as long as the Child, so successive runs of one Child find the same store; that is how
    // "read" sees what "write" left.
    QTemporaryDir home;

    // Returns without waiting for the program to start. The caller owns the process and has to
    // delete it.
    QProcess *start(const QString &mode) {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the helper only, which keeps its store apart from the one this test process
        // uses.
        env.insert("XDG_CONFIG_HOME", home.path());
        process->setProcessEnvironment(env);
        // OV_TEST_BIN_DIR has to name the folder of the built helper; unset, it reads as empty and
        // the path becomes "/pref_store_child".
        process->start(qEnvironmentVariable("OV_TEST_BIN_DIR") + "/pref_store_child", {mode});
        return process;
    }
    // Blocks until the helper exits by itself, so it suits every mode but "churn", which loops
    // until killed. Trimming drops the newline the helper prints, so the result can be compared
    // whole.
    QString run(const QString &mode) {
        std::unique_ptr<QProcess> process(start(mode));
        EXPECT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    }
    // Has to match the path the helper derives from its config home, because tests seed and
    // inspect the file here directly.
    QString storePath() const { return home.filePath("corvantis/app-preferences.json"); }
};

}  // namespace

TEST(SpUtil, FreshInstallGivesTheDefaults) {
    // The awaited read comes first because it opens the store. The plain getters below do not, and
    // on a closed store they would give their defaults whatever the file held.
    EXPECT_EQ(await(SpUtil::getData(prefs::connected.key(), SpKind::Flag, false)), QVariant(false));
    EXPECT_EQ(SpUtil::getString(prefs::nodeList.key()), QString());
    EXPECT_EQ(SpUtil::getInt(prefs::themeMode.key()), 0);
    EXPECT_TRUE(SpUtil::getStringList("absentList").isEmpty());
    EXPECT_EQ(SpUtil::getBool(prefs::communityUnread.key(), true), true);
    EXPECT_EQ(SpUtil::getString("absent", "fallback"), QString("fallback"));
    // With no default given, an absent key yields an invalid QVariant, not an empty text.
    EXPECT_FALSE(await(SpUtil::getData("absent", SpKind::Text)).isValid());
}

TEST(SpUtil, TheTwoAccessPathsShareOneStore) {
    ASSERT_TRUE(await(SpUtil::setData("sharedText", QStringLiteral("from setData"))));
    EXPECT_EQ(SpUtil::getString("sharedText"), QString("from setData"));

    ASSERT_TRUE(await(SpUtil::putBool("sharedFlag", true)));
    // The default is the opposite of the stored flag, so true can only come from the store.
    const QVariant flag = await(SpUtil::getData("sharedFlag", SpKind::Flag, false));
    EXPECT_EQ(flag.typeId(), QMetaType::Bool);
    EXPECT_TRUE(flag.toBool());
}

TEST(SpUtil, ReadsByKind) {
    // Puts are refused until the store is open, so opening it is awaited before the first one.
    QCoro::waitFor(SpUtil::getInstance());
    ASSERT_TRUE(await(SpUtil::putInt("kindWhole", 3)));
    ASSERT_TRUE(await(SpUtil::putDouble("kindReal", 1.5)));
    ASSERT_TRUE(await(SpUtil::putStringList("kindList", {"x", "y"})));

    // Any accepts whatever kind is stored and keeps its type: the 3 comes back as a LongLong, and
    // the text default is used only when the key is absent.
    const QVariant any = await(SpUtil::getData("kindWhole", SpKind::Any, QStringLiteral("def")));
    EXPECT_EQ(any.typeId(), QMetaType::LongLong);
    EXPECT_EQ(any.toLongLong(), 3);
    EXPECT_EQ(await(SpUtil::getData("kindAbsent", SpKind::Any, QStringLiteral("def"))), QVariant("def"));
    EXPECT_EQ(SpUtil::getDynamic("kindWhole").typeId(), QMetaType::LongLong);
    EXPECT_EQ(SpUtil::getDynamic("kindAbsent", 9), QVariant(9));

    EXPECT_EQ(await(SpUtil::getData("kindReal", SpKind::Real)), QVariant(1.5));
    EXPECT_EQ(await(SpUtil::getData("kindList", SpKind::TextList)), QVariant(QStringList{"x", "y"}));
    // Asking for another kind than the stored one gives the default, never a converted value.
    EXPECT_EQ(await(SpUtil::getData("kindWhole", SpKind::Text, QStringLiteral("def"))), QVariant("def"));
    EXPECT_EQ(SpUtil::getString("kindWhole", "def"), QString("def"));
    EXPECT_EQ(SpUtil::getBool("kindWhole", false), false);
    // A whole number is not widened either: the stored 3 gives -1, not 3.0. The next line is the
    // reverse, where 1.5 gives -1 instead of being cut to 1.
    EXPECT_EQ(SpUtil::getDouble("kindWhole", -1), -1.0);
    EXPECT_EQ(SpUtil::getInt("kindReal", -1), -1);
}

TEST(SpUtil, SetDataTakesOnlyTextsAndFlags) {
    ASSERT_TRUE(await(SpUtil::setData("setDataKey", QStringLiteral("kept"))));
    // Numbers and lists are refused here although putInt, putDouble and putStringList store them.
    // The last entry is an invalid QVariant, which must not act as a removal.
    const QVariant others[] = {QVariant(5), QVariant(qlonglong(5)), QVariant(2.5), QVariant(QStringList{"a"}),
                               QVariant(QVariantMap{}), QVariant()};
    for (const QVariant &value : others) {
        EXPECT_FALSE(await(SpUtil::setData("setDataKey", value))) << value.typeName();
        // A refused value has to leave the earlier one in place; checking inside the loop shows
        // which kind broke it.
        EXPECT_EQ(SpUtil::getString("setDataKey"), QString("kept"));
    }
    EXPECT_EQ(sharedOnDisk().value("setDataKey"), QVariant("kept"));
}

TEST(SpUtil, AwaitedWritesAreOnDiskAndAReadRightAfterAWriteSeesIt) {
    QCoro::waitFor(SpUtil::getInstance());
    // A QCoro task starts running when it is called, so the new value is already in memory while
    // the save is still pending.
    auto pending = SpUtil::putString(prefs::pendingDeviceOnOff.key(), QStringLiteral("on"));
    EXPECT_EQ(SpUtil::getString(prefs::pendingDeviceOnOff.key()), QString("on"));  // before the await
    ASSERT_TRUE(await(std::move(pending)));
    EXPECT_EQ(sharedOnDisk().value(prefs::pendingDeviceOnOff.key()), QVariant("on"));

    // Removal keeps the same promise as a put: once awaited, the key is gone from the file as well
    // as from memory.
    ASSERT_TRUE(await(SpUtil::remove(prefs::pendingDeviceOnOff.key())));
    EXPECT_EQ(SpUtil::getString(prefs::pendingDeviceOnOff.key()), QString());
    EXPECT_FALSE(sharedOnDisk().contains(prefs::pendingDeviceOnOff.key()));
}

TEST(SpUtil, FlushWritesAWriteThatWasNotAwaited) {
    QCoro::waitFor(SpUtil::getInstance());
    SpUtil::putBool(prefs::connected.key(), true);  // fire and forget, as the exit path may leave it
    // The test awaits nothing between the put and the check, so flush() itself has to bring the
    // pending value to disk before it returns.
    ASSERT_TRUE(PreferenceStore::shared().flush());
    EXPECT_EQ(sharedOnDisk().value(prefs::connected.key()), QVariant(true));
}

// The shared store's folder cannot take a save until it is given back: the folder is moved
// aside and a plain file stands in its place, as a full or failing disk refuses every write.
struct BlockedStoreFolder {
    const QString folder = QFileInfo(PreferenceStore::defaultPath()).absolutePath();
    const QString aside = folder + QStringLiteral(".aside");
    bool blocked = false;

    // The flag ends up true only if the folder was moved and the plain file was created, and the
    // test asserts it before relying on failing saves.
    BlockedStoreFolder() {
        blocked = QDir().rename(folder, aside);
        QFile stand(folder);
        blocked = blocked && stand.open(QIODevice::WriteOnly);
    }
    // Restores the folder even when a failed ASSERT leaves the test early; otherwise later tests
    // could not save to the shared store.
    ~BlockedStoreFolder() { giveBack(); }
    void giveBack() {
        // Makes a second call do nothing, since the test gives the folder back itself and the
        // destructor calls this again.
        if (!blocked) return;
        // The plain file has to go first, because QDir::rename fails when the target name is
        // taken.
        QFile::remove(folder);
        QDir().rename(aside, folder);
        blocked = false;
    }
};

struct ToastRecorder : Feedback {
    QStringList toasts;
    void showToast(const QString &message) override { toasts << message; }
    void dismissLoading() override {}
};

TEST(SpUtil, AFailedSaveIsToldOnceAndRetriedUntilTheValuesAreOnDisk) {
    using namespace std::chrono_literals;
    QCoro::waitFor(SpUtil::getInstance());
    // A known starting value: round 0 then writes true and round 1 false, so each round really
    // changes the flag.
    ASSERT_TRUE(await(SpUtil::putBool("retriedFlag", false)));
    PreferenceStore &store = PreferenceStore::shared();
    const auto toasts = std::make_shared<ToastRecorder>();
    store.setFeedback(toasts);
    // Sets the first and the longest wait between attempts, short enough for several retries to
    // fit into the test.
    store.file().setRetryDelays(20ms, 80ms);
    QSignalSpy saves(&store.file(), &PreferenceFile::saveFinished);
    // True once the most recent attempt succeeded; earlier failures stay in the spy and do not
    // count.
    const auto landed = [&saves] { return !saves.isEmpty() && saves.last().first().toBool(); };

    // The second round shows that a successful save rearms the message: a new outage is told
    // again, once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toasts->toasts.clear();
        saves.clear();
        BlockedStoreFolder disk;
        ASSERT_TRUE(disk.blocked);
        // A sign-in and a settings change: shown as done at once, refused by the disk.
        EXPECT_FALSE(await(SpUtil::putString("retriedToken", QStringLiteral("token-%1").arg(round))));
        EXPECT_FALSE(await(SpUtil::putBool("retriedFlag", round == 0)));
        // The refused write stays in memory, so readers see the new value while the disk still
        // lacks it.
        EXPECT_EQ(SpUtil::getBool("retriedFlag"), round == 0);
        ASSERT_TRUE(ov::test::waitUntil([&saves] { return saves.size() >= 5; }));  // the timer keeps trying
        EXPECT_FALSE(landed());
        EXPECT_EQ(toasts->toasts, QStringList{S::current().preferences_save_failed()}) << "told once, not per attempt";

        // Space comes back: with no further change the next attempt writes both.
        disk.giveBack();
        // Nothing is written after the folder returns, so a successful save here can only come
        // from a retry.
        ASSERT_TRUE(ov::test::waitUntil(landed, 10000));
        const auto values = sharedOnDisk();
        EXPECT_EQ(values.value("retriedToken"), QVariant(QStringLiteral("token-%1").arg(round)));
        EXPECT_EQ(values.value("retriedFlag"), QVariant(round == 0));
        EXPECT_EQ(toasts->toasts.size(), 1);
    }
    // The store outlives this test, so the recorder and the short delays must not stay behind for
    // the tests that follow.
    store.setFeedback(nullptr);
    store.file().setRetryDelays(engine::PreferenceFile::kFirstRetryDelay, engine::PreferenceFile::kLongestRetryDelay);
}

TEST(Prefs, TvCustomNodeListKey) {
    EXPECT_EQ(prefs::tvCustomNodeList.of("12345").key(), QString("keyTVCustomNodeList_12345"));
    // The suffix is appended as it stands, without trimming or case folding, so " a_B " and "a_B"
    // are different keys.
    EXPECT_EQ(prefs::tvCustomNodeList.of(" a_B ").key(), QString("keyTVCustomNodeList_ a_B "));
    EXPECT_EQ(prefs::tvCustomNodeList.of("").key(), QString("keyTVCustomNodeList_"));
}

TEST(PreferenceStoreTest, ConcurrentOpensReadTheFileOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p/store.json");
    {
        // The seed's write is not awaited, so the inner scope ends its life, and with it the
        // pending save, before the store under test opens the same path.
        PreferenceFile seed(path);
        ASSERT_TRUE(seed.open());
        seed.setValue("k", QStringLiteral("v"));
    }
    PreferenceStore store(path);
    QSignalSpy opens(&store, &PreferenceStore::openFinished);
    std::vector<QCoro::Task<bool>> tasks;
    // All ten opens are started before the first is awaited, so they overlap; awaiting each in
    // turn would test only the already-open case.
    for (int i = 0; i < 10; ++i) tasks.push_back(store.open());
    for (auto &task : tasks) EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    EXPECT_EQ(opens.count(), 1);
    EXPECT_EQ(store.file().value("k"), QVariant("v"));
    EXPECT_TRUE(QCoro::waitFor(store.open()));  // already open: no second read
    EXPECT_EQ(opens.count(), 1);
}

TEST(PreferenceStoreTest, FailedOpenIsTriedAgainLater) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    // A directory in the file's place makes reading fail, which differs from a missing file: that
    // one opens as an empty store, as the second half shows.
    QDir().mkpath(path);  // unreadable as a file
    PreferenceStore store(path);
    EXPECT_FALSE(QCoro::waitFor(store.open()));
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.lastError().isEmpty());

    QDir(path).removeRecursively();
    // The same store object is used again, so the earlier failure must not have been kept as the
    // final answer.
    EXPECT_TRUE(QCoro::waitFor(store.open()));
    EXPECT_TRUE(store.isOpen());
}

TEST(PreferenceStoreTest, CorruptFileIsSetAsideWithAWarning) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // JSON cut off in the middle, as an interrupted write in place would leave it.
        f.write("{\"version\":1,\"values\":");
    }
    // Has to exist before the open, which is where the warning is raised.
    ov::test::WarningCollector warnings;
    PreferenceStore store(path);
    // Corrupt content does not fail the open: the store starts empty and the old bytes remain
    // beside it under a new name.
    EXPECT_TRUE(QCoro::waitFor(store.open()));
    EXPECT_EQ(store.file().value("anything"), QVariant());
    EXPECT_EQ(QDir(dir.path()).entryList({"store.json.unreadable-*"}).size(), 1);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().first().contains("unreadable"));
}

TEST(SpUtilProcesses, ValuesKeepTheirKindAcrossARestart) {
    // One Child for both runs, so the second process reads the first one's file and has nothing in
    // memory to fall back on.
    Child child;
    child.run("write");
    const QJsonObject got = QJsonDocument::fromJson(child.run("read").toUtf8()).object();
    // Each entry is the type name and the value as text. 9007199254740993 is 2^53 + 1, which a
    // double would round to 9007199254740992, and 2.0 has to return as a double, not as the whole
    // number 2.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "text": ["QString", "héllo"],
        "flag": ["bool", "true"],
        "whole": ["qlonglong", "42"],
        "wholeBig": ["qlonglong", "9007199254740993"],
        "realWhole": ["double", "2"],
        "real": ["double", "0.25"],
        "list": ["QStringList", "a,b"]
    })").object();
    EXPECT_EQ(got, expected) << QJsonDocument(got).toJson().toStdString();
}

TEST(SpUtilProcesses, TenConcurrentFirstUsesOpenTheStoreOnce) {
    Child child;
    {
        PreferenceFile seed(child.storePath());
        ASSERT_TRUE(seed.open());
        // Ten reads of 42 make the expected sum of 420. A read that ran before the open finished
        // would add its default of -1 instead: with one such read the sum is 9 * 42 - 1 = 377.
        seed.setValue("whole", 42);
    }
    // earlyRead is "default" although the file holds 42, because that read ran before the open.
    // The early write reports 0 and its key stays absent afterwards, so it was dropped, not
    // queued.
    EXPECT_EQ(child.run("concurrent"), QString("opens=1 sum=420 earlyWrite=0 earlyRead=default early=absent"));
}

// Records what happens to the entries of one folder.
class FolderEvents {
public:
    // Non-blocking, so that reading an empty queue fails at once and ends the loop in take(). The
    // watch is on the folder, which must already exist: a watch on the file would follow the old
    // inode and miss its replacement.
    explicit FolderEvents(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~FolderEvents() { ::close(fd_); }
    // (event mask) for every event on `name` since the last call.
    QList<uint32_t> take(const QString &name) {
        QList<uint32_t> masks;
        // Aligned for inotify_event because the records are read in place through a cast pointer.
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                // Events on the folder itself carry no name and have len 0, so the name is looked
                // at only when there is one.
                if (event->len && QFile::decodeName(event->name) == name) masks.append(event->mask);
                // Records vary in size: len counts the name with its padding, so header plus len
                // leads to the next record.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return masks;
    }

private:
    int fd_;
};

TEST(SpUtilProcesses, AKilledWriterLeavesTheLastCompleteFile) {
    Child child;
    const QString folder = QFileInfo(child.storePath()).absolutePath();
    // The helper has not run yet, so the folder has to be made here for the watch to attach to.
    QDir().mkpath(folder);
    FolderEvents events(folder);
    const QString name = QFileInfo(child.storePath()).fileName();
    int replacements = 0;
    // The rounds share one home, so each new helper also has to open the file its killed
    // predecessor left.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QProcess> process(child.start("churn"));
        ASSERT_TRUE(process->waitForStarted());
        // Let a few saves complete, then kill it in the middle of another one.
        qlonglong last = 0;
        // The helper prints a generation only after its save was awaited, so every number read
        // here is already on disk. It counts from 1 in each round, so reaching 3 means three saves
        // by this process.
        ASSERT_TRUE(ov::test::waitUntil(
            [&] {
                process->waitForReadyRead(10);
                const QStringList lines = QString::fromLatin1(process->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
                if (!lines.isEmpty()) last = lines.last().toLongLong();
                return last >= 3;
            },
            20000));
        ov::test::spin(round % 3);  // nothing to await: moves the kill to another point of a save
        ::kill(pid_t(process->processId()), SIGKILL);
        // The file is read only after the process has ended, so no save can still be running.
        process->waitForFinished();

        const auto loaded = PreferenceFile::load(child.storePath());
        ASSERT_TRUE(loaded.ok);
        // An empty path means that load found the file readable and did not move it aside.
        ASSERT_TRUE(loaded.setAsidePath.isEmpty()) << "the file was torn";
        const qlonglong generation = loaded.values.value("generation").toLongLong();
        // May be greater than the last number seen: the kill can fall after a save but before its
        // number was printed or read.
        EXPECT_GE(generation, last);
        // The payload is the generation followed by a run of "p". Including the first "p" in the
        // prefix keeps generation 12 from matching a payload of 123.
        EXPECT_TRUE(loaded.values.value("payload").toString().startsWith(QString::number(generation) + "p"));

        // The store's own name is never written through: each version arrives whole, by a rename
        // (or, the first time, by linking a finished unnamed file).
        for (const uint32_t mask : events.take(name)) {
            EXPECT_EQ(mask & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << mask;
            // Adds one for each event that puts a finished file under the store's name.
            replacements += (mask & (IN_MOVED_TO | IN_CREATE)) != 0;
        }
    }
    // Six rounds, each with at least three completed saves, give at least 18 replacements.
    EXPECT_GE(replacements, 6 * 3);
}

// Each declaration reads its default until a value of its kind is stored, and reads back what it
// wrote; resetting brings the default back.
TEST(Prefs, ReadTheirDefaultUntilAValueOfTheirKindIsStored) {
    QCoro::waitFor(SpUtil::getInstance());
    // Other tests share this store, so the keys are cleared before their defaults are checked.
    for (const QString &key : {prefs::fakeIp.key(), prefs::themeMode.key(), prefs::detour.key(), prefs::directIps.key()})
        QCoro::waitFor(SpUtil::remove(key));
    EXPECT_TRUE(prefs::fakeIp.value());
    EXPECT_EQ(prefs::themeMode.value(), 0);
    EXPECT_EQ(prefs::detour.value(), "auto");
    EXPECT_TRUE(prefs::directIps.value().isEmpty());
    EXPECT_FALSE(prefs::fakeIp.isStored());

    // Another kind under the key reads as the default.
    QCoro::waitFor(SpUtil::putString(prefs::fakeIp.key(), "false"));
    QCoro::waitFor(SpUtil::putString(prefs::themeMode.key(), "2"));
    QCoro::waitFor(SpUtil::putBool(prefs::directIps.key(), true));
    // The stored text "false" is neither converted nor counted as stored, so the default of true
    // stands.
    EXPECT_TRUE(prefs::fakeIp.value());
    EXPECT_FALSE(prefs::fakeIp.isStored());
    EXPECT_EQ(prefs::themeMode.value(), 0);
    EXPECT_TRUE(prefs::directIps.value().isEmpty());

    // A set replaces a value of the wrong kind. The values chosen differ from the defaults, so
    // reading them back cannot pass by accident.
    EXPECT_TRUE(await(prefs::fakeIp.set(false)));
    EXPECT_TRUE(await(prefs::themeMode.set(2)));
    EXPECT_TRUE(await(prefs::detour.set("iplc")));
    EXPECT_TRUE(await(prefs::directIps.set({"10.0.0.1"})));
    EXPECT_FALSE(prefs::fakeIp.value());
    EXPECT_TRUE(prefs::fakeIp.isStored());
    EXPECT_FALSE(QCoro::waitFor(prefs::fakeIp.load()));
    EXPECT_EQ(prefs::themeMode.value(), 2);
    EXPECT_TRUE(prefs::themeMode.isStored());
    EXPECT_EQ(prefs::detour.value(), "iplc");
    EXPECT_EQ(prefs::directIps.value(), QStringList{"10.0.0.1"});
    // Written as the kinds earlier versions stored.
    const QHash<QString, QVariant> disk = sharedOnDisk();
    EXPECT_EQ(disk.value("kenableFakeIpStoreKey4.2.8"), QVariant(false));
    // The theme mode is set as the int 2 but is stored as a 64-bit whole number, the kind its
    // reader expects.
    EXPECT_EQ(disk.value("kThemeManagerThemeSaveKey"), QVariant(qlonglong(2)));
    EXPECT_EQ(disk.value("keyIpDirectList"), QVariant(QStringList{"10.0.0.1"}));

    EXPECT_TRUE(await(prefs::fakeIp.reset()));
    EXPECT_TRUE(await(prefs::themeMode.reset()));
    EXPECT_TRUE(await(prefs::detour.reset()));
    EXPECT_TRUE(await(prefs::directIps.reset()));
    EXPECT_TRUE(prefs::fakeIp.value());
    EXPECT_EQ(prefs::detour.value(), "auto");
    // Reset removes the key instead of storing the default under it.
    EXPECT_FALSE(sharedOnDisk().contains("kDetourSettingKey"));
}

// The keys earlier versions stored under, each declared once; a family's keys are not declared.
TEST(Prefs, EachKeyIsDeclaredOnceUnderItsStoredName) {
    const QStringList &keys = declaredPreferenceKeys();
    // A set drops duplicates, so equal sizes mean that no key is declared twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Values are found by these exact strings, so changing one would leave what users have stored
    // unread and bring back the default.
    const QList<std::pair<const QString *, const char *>> stored = {
        {&prefs::connected.key(), "system_proxy"},
        {&prefs::fakeIp.key(), "kenableFakeIpStoreKey4.2.8"},
        {&prefs::dnsSetting.key(), "dnsSettingStoreKey4.2.8"},
        {&prefs::directDomains.key(), "keyDomainList"},
        {&prefs::directIps.key(), "keyIpDirectList"},
        {&prefs::proxyIps.key(), "keyIpProxyList"},
        {&prefs::detour.key(), "kDetourSettingKey"},
        {&prefs::disallowedProcesses.key(), "disallowedDesktopProcessesKey"},
        {&prefs::privacyAgreed.key(), "agree"},
        {&prefs::communityUnread.key(), "keyCommunityRead"},
        {&prefs::language.key(), "klocalLanguageStoreKey"},
    };
    for (const auto &[key, name] : stored) {
        EXPECT_EQ(*key, QString(name));
        EXPECT_TRUE(keys.contains(*key)) << name;
    }
    // This family adds no separator of its own: the underscore is part of the suffix passed in,
    // whereas tvCustomNodeList already ends in one.
    EXPECT_EQ(prefs::noticeShownAt.of("_42").key(), "keyHomePopNoticeShownAt_42");
    EXPECT_FALSE(keys.contains(prefs::noticeShownAt.of("_42").key()));
}
