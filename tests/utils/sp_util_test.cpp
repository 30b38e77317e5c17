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
#include "orvane/utils/sp_keys.h"
#include "orvane/utils/sp_util.h"
#include "tests/support/test_util.h"

using ov::engine::PreferenceFile;
using namespace ov;

namespace {

QVariant await(QCoro::Task<QVariant> task) { return QCoro::waitFor(std::move(task)); }
bool await(QCoro::Task<bool> task) { return QCoro::waitFor(std::move(task)); }

// What a second reader finds in the shared store's file.
QHash<QString, QVariant> sharedOnDisk() {
    auto loaded = PreferenceFile::load(PreferenceStore::defaultPath());
    EXPECT_TRUE(loaded.ok);
    return loaded.values;
}

// Runs the helper program with its own config home; its standard output.
struct Child {
    QTemporaryDir home;

    QProcess *start(const QString &mode) {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path());
        process->setProcessEnvironment(env);
        process->start(qEnvironmentVariable("OV_TEST_BIN_DIR") + "/pref_store_child", {mode});
        return process;
    }
    QString run(const QString &mode) {
        std::unique_ptr<QProcess> process(start(mode));
        EXPECT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    }
    QString storePath() const { return home.filePath("corvantis/app-preferences.json"); }
};

}  // namespace

TEST(SpUtil, FreshInstallGivesTheDefaults) {
    EXPECT_EQ(await(SpUtil::getData(SPKeys::system_proxy, SpKind::Flag, false)), QVariant(false));
    EXPECT_EQ(SpUtil::getString(SPKeys::keyNodeList), QString());
    EXPECT_EQ(SpUtil::getInt(SPKeys::kThemeManagerThemeSaveKey), 0);
    EXPECT_TRUE(SpUtil::getStringList("absentList").isEmpty());
    EXPECT_EQ(SpUtil::getBool(SPKeys::keyCommunityRead, true), true);
    EXPECT_EQ(SpUtil::getString("absent", "fallback"), QString("fallback"));
    EXPECT_FALSE(await(SpUtil::getData("absent", SpKind::Text)).isValid());
}

TEST(SpUtil, TheTwoAccessPathsShareOneStore) {
    ASSERT_TRUE(await(SpUtil::setData("sharedText", QStringLiteral("from setData"))));
    EXPECT_EQ(SpUtil::getString("sharedText"), QString("from setData"));

    ASSERT_TRUE(await(SpUtil::putBool("sharedFlag", true)));
    const QVariant flag = await(SpUtil::getData("sharedFlag", SpKind::Flag, false));
    EXPECT_EQ(flag.typeId(), QMetaType::Bool);
    EXPECT_TRUE(flag.toBool());
}

TEST(SpUtil, ReadsByKind) {
    QCoro::waitFor(SpUtil::getInstance());
    ASSERT_TRUE(await(SpUtil::putInt("kindWhole", 3)));
    ASSERT_TRUE(await(SpUtil::putDouble("kindReal", 1.5)));
    ASSERT_TRUE(await(SpUtil::putStringList("kindList", {"x", "y"})));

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
    EXPECT_EQ(SpUtil::getDouble("kindWhole", -1), -1.0);
    EXPECT_EQ(SpUtil::getInt("kindReal", -1), -1);
}

TEST(SpUtil, SetDataTakesOnlyTextsAndFlags) {
    ASSERT_TRUE(await(SpUtil::setData("setDataKey", QStringLiteral("kept"))));
    const QVariant others[] = {QVariant(5), QVariant(qlonglong(5)), QVariant(2.5), QVariant(QStringList{"a"}),
                               QVariant(QVariantMap{}), QVariant()};
    for (const QVariant &value : others) {
        EXPECT_FALSE(await(SpUtil::setData("setDataKey", value))) << value.typeName();
        EXPECT_EQ(SpUtil::getString("setDataKey"), QString("kept"));
    }
    EXPECT_EQ(sharedOnDisk().value("setDataKey"), QVariant("kept"));
}

TEST(SpUtil, AwaitedWritesAreOnDiskAndAReadRightAfterAWriteSeesIt) {
    QCoro::waitFor(SpUtil::getInstance());
    auto pending = SpUtil::putString(SPKeys::pendingDeviceOnOffOperationKey, QStringLiteral("on"));
    EXPECT_EQ(SpUtil::getString(SPKeys::pendingDeviceOnOffOperationKey), QString("on"));  // before the await
    ASSERT_TRUE(await(std::move(pending)));
    EXPECT_EQ(sharedOnDisk().value(SPKeys::pendingDeviceOnOffOperationKey), QVariant("on"));

    ASSERT_TRUE(await(SpUtil::remove(SPKeys::pendingDeviceOnOffOperationKey)));
    EXPECT_EQ(SpUtil::getString(SPKeys::pendingDeviceOnOffOperationKey), QString());
    EXPECT_FALSE(sharedOnDisk().contains(SPKeys::pendingDeviceOnOffOperationKey));
}

TEST(SpUtil, FlushWritesAWriteThatWasNotAwaited) {
    QCoro::waitFor(SpUtil::getInstance());
    SpUtil::putBool(SPKeys::system_proxy, true);  // fire and forget, as the exit path may leave it
    ASSERT_TRUE(PreferenceStore::shared().flush());
    EXPECT_EQ(sharedOnDisk().value(SPKeys::system_proxy), QVariant(true));
}

// The shared store's folder cannot take a save until it is given back: the folder is moved
// aside and a plain file stands in its place, as a full or failing disk refuses every write.
struct BlockedStoreFolder {
    const QString folder = QFileInfo(PreferenceStore::defaultPath()).absolutePath();
    const QString aside = folder + QStringLiteral(".aside");
    bool blocked = false;

    BlockedStoreFolder() {
        blocked = QDir().rename(folder, aside);
        QFile stand(folder);
        blocked = blocked && stand.open(QIODevice::WriteOnly);
    }
    ~BlockedStoreFolder() { giveBack(); }
    void giveBack() {
        if (!blocked) return;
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
    ASSERT_TRUE(await(SpUtil::putBool("retriedFlag", false)));
    PreferenceStore &store = PreferenceStore::shared();
    const auto toasts = std::make_shared<ToastRecorder>();
    store.setFeedback(toasts);
    store.file().setRetryDelays(20ms, 80ms);
    QSignalSpy saves(&store.file(), &PreferenceFile::saveFinished);
    const auto landed = [&saves] { return !saves.isEmpty() && saves.last().first().toBool(); };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toasts->toasts.clear();
        saves.clear();
        BlockedStoreFolder disk;
        ASSERT_TRUE(disk.blocked);
        // A sign-in and a settings change: shown as done at once, refused by the disk.
        EXPECT_FALSE(await(SpUtil::putString("retriedToken", QStringLiteral("token-%1").arg(round))));
        EXPECT_FALSE(await(SpUtil::putBool("retriedFlag", round == 0)));
        EXPECT_EQ(SpUtil::getBool("retriedFlag"), round == 0);
        ASSERT_TRUE(ov::test::waitUntil([&saves] { return saves.size() >= 5; }));  // the timer keeps trying
        EXPECT_FALSE(landed());
        EXPECT_EQ(toasts->toasts, QStringList{S::current().preferences_save_failed()}) << "told once, not per attempt";

        // Space comes back: with no further change the next attempt writes both.
        disk.giveBack();
        ASSERT_TRUE(ov::test::waitUntil(landed, 10000));
        const auto values = sharedOnDisk();
        EXPECT_EQ(values.value("retriedToken"), QVariant(QStringLiteral("token-%1").arg(round)));
        EXPECT_EQ(values.value("retriedFlag"), QVariant(round == 0));
        EXPECT_EQ(toasts->toasts.size(), 1);
    }
    store.setFeedback(nullptr);
    store.file().setRetryDelays(engine::PreferenceFile::kFirstRetryDelay, engine::PreferenceFile::kLongestRetryDelay);
}

TEST(SPKeys, TvCustomNodeListKey) {
    EXPECT_EQ(SPKeys::tvCustomNodeListKey("12345"), QString("keyTVCustomNodeList_12345"));
    EXPECT_EQ(SPKeys::tvCustomNodeListKey(" a_B "), QString("keyTVCustomNodeList_ a_B "));
    EXPECT_EQ(SPKeys::tvCustomNodeListKey(""), QString("keyTVCustomNodeList_"));
}

TEST(PreferenceStoreTest, ConcurrentOpensReadTheFileOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p/store.json");
    {
        PreferenceFile seed(path);
        ASSERT_TRUE(seed.open());
        seed.setValue("k", QStringLiteral("v"));
    }
    PreferenceStore store(path);
    QSignalSpy opens(&store, &PreferenceStore::openFinished);
    std::vector<QCoro::Task<bool>> tasks;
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
    QDir().mkpath(path);  // unreadable as a file
    PreferenceStore store(path);
    EXPECT_FALSE(QCoro::waitFor(store.open()));
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.lastError().isEmpty());

    QDir(path).removeRecursively();
    EXPECT_TRUE(QCoro::waitFor(store.open()));
    EXPECT_TRUE(store.isOpen());
}

TEST(PreferenceStoreTest, CorruptFileIsSetAsideWithAWarning) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"version\":1,\"values\":");
    }
    ov::test::WarningCollector warnings;
    PreferenceStore store(path);
    EXPECT_TRUE(QCoro::waitFor(store.open()));
    EXPECT_EQ(store.file().value("anything"), QVariant());
    EXPECT_EQ(QDir(dir.path()).entryList({"store.json.unreadable-*"}).size(), 1);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().first().contains("unreadable"));
}

TEST(SpUtilProcesses, ValuesKeepTheirKindAcrossARestart) {
    Child child;
    child.run("write");
    const QJsonObject got = QJsonDocument::fromJson(child.run("read").toUtf8()).object();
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
        seed.setValue("whole", 42);
    }
    EXPECT_EQ(child.run("concurrent"), QString("opens=1 sum=420 earlyWrite=0 earlyRead=default early=absent"));
}

// Records what happens to the entries of one folder.
class FolderEvents {
public:
    explicit FolderEvents(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~FolderEvents() { ::close(fd_); }
    // (event mask) for every event on `name` since the last call.
    QList<uint32_t> take(const QString &name) {
        QList<uint32_t> masks;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                if (event->len && QFile::decodeName(event->name) == name) masks.append(event->mask);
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
    QDir().mkpath(folder);
    FolderEvents events(folder);
    const QString name = QFileInfo(child.storePath()).fileName();
    int replacements = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QProcess> process(child.start("churn"));
        ASSERT_TRUE(process->waitForStarted());
        // Let a few saves complete, then kill it in the middle of another one.
        qlonglong last = 0;
        ASSERT_TRUE(ov::test::waitUntil(
            [&] {
                process->waitForReadyRead(10);
                const QStringList lines = QString::fromLatin1(process->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
                if (!lines.isEmpty()) last = lines.last().toLongLong();
                return last >= 3;
            },
            20000));
        ov::test::spin(round % 3);
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished();

        const auto loaded = PreferenceFile::load(child.storePath());
        ASSERT_TRUE(loaded.ok);
        ASSERT_TRUE(loaded.setAsidePath.isEmpty()) << "the file was torn";
        const qlonglong generation = loaded.values.value("generation").toLongLong();
        EXPECT_GE(generation, last);
        EXPECT_TRUE(loaded.values.value("payload").toString().startsWith(QString::number(generation) + "p"));

        // The store's own name is never written through: each version arrives whole, by a rename
        // (or, the first time, by linking a finished unnamed file).
        for (const uint32_t mask : events.take(name)) {
            EXPECT_EQ(mask & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << mask;
            replacements += (mask & (IN_MOVED_TO | IN_CREATE)) != 0;
        }
    }
    EXPECT_GE(replacements, 6 * 3);
}
