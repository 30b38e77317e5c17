/*
 * Checks that a typed key-value store keeps its entries, their kinds and its file's permissions,
 * mostly by writing through one HostDefaults and reading through a second one built on the same
 * path. Changes reach the file through flush() or through the destructor at the end of an inner
 * scope, so the second store must be opened after one of these. Each test works in its own
 * temporary folder, so no entry passes from one test to another.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <sys/stat.h>

#include "host/host_defaults.h"

using ov::host::HostDefaults;

namespace {
// The mask drops the file type bits: a regular file's 0100600 becomes 0600. The struct starts
// zeroed, so a path that cannot be looked up gives 0 and fails the comparison instead of matching
// by chance.
mode_t fileModeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(HostDefaults, EveryKindSurvivesAReopen) {
    QTemporaryDir tmp;
    // The "conf" folder does not exist yet, so the store has to create it before it can write.
    const QString path = QDir(tmp.path()).filePath("conf/host_defaults.json");
    {
        HostDefaults d(path);
        d.setFlag("flag", true);
        d.setText("text", QStringLiteral("a \"b\" é"));
        d.setWhole("whole", 9007199254740993LL);  // above 2^53: a double would round it
        d.setReal("real", 0.1);
        // The empty text in the middle must come back as a member of its own, neither dropped nor
        // merged with its neighbours.
        d.setTexts("texts", {"x", "", "y"});
    }
    HostDefaults d(path);
    EXPECT_TRUE(d.flag("flag"));
    EXPECT_EQ(d.text("text"), QStringLiteral("a \"b\" é"));
    EXPECT_EQ(d.whole("whole"), 9007199254740993LL);
    // An exact comparison on purpose: the file must hold enough digits of 0.1 to give back the
    // very same double.
    EXPECT_EQ(d.real("real"), 0.1);
    EXPECT_EQ(d.texts("texts"), (QStringList{"x", "", "y"}));
}

TEST(HostDefaults, AKeyReadAsAnotherKindGivesTheFallback) {
    QTemporaryDir tmp;
    HostDefaults d(QDir(tmp.path()).filePath("d.json"));
    // A lenient conversion would read this text as a true flag, so the false below shows that the
    // stored kind decides.
    d.setText("k", QStringLiteral("true"));
    EXPECT_FALSE(d.flag("k"));
    EXPECT_TRUE(d.flag("k", true));
    EXPECT_EQ(d.whole("k", 7), 7);
    EXPECT_FALSE(d.flag("absent"));
    d.setFlag("k", true);  // a new kind replaces the old one
    EXPECT_TRUE(d.flag("k"));
    EXPECT_EQ(d.text("k", QStringLiteral("fb")), QStringLiteral("fb"));
    d.remove("k");
    EXPECT_FALSE(d.contains("k"));
    d.flush();
    // The second store is opened while `d` still lives, so the removal must already be in the file
    // after flush().
    EXPECT_FALSE(HostDefaults(d.filePath()).contains("k"));
}

TEST(HostDefaults, FileIsPrivateAndInAPrivateFolder) {
    QTemporaryDir tmp;
    // Two levels are missing here, so the mode of the outer created folder can be checked as well
    // as that of the inner one.
    const QString path = QDir(tmp.path()).filePath("new/folder/d.json");
    HostDefaults d(path);
    d.setFlag("m", true);
    d.flush();
    EXPECT_EQ(fileModeOf(path), 0600u);
    EXPECT_EQ(fileModeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_EQ(fileModeOf(QDir(tmp.path()).filePath("new")), 0700u);
}

TEST(HostDefaults, ADamagedFileStartsEmptyAndIsReplacedAtTheNextChange) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("d.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The object never closes, so this is not valid JSON and no entry can be taken from it.
    f.write("{ truncated");
    f.close();
    HostDefaults d(path);
    EXPECT_FALSE(d.contains("x"));
    d.setFlag("x", true);
    d.flush();
    EXPECT_TRUE(HostDefaults(path).flag("x"));
}

TEST(HostDefaults, MapsKeepTheirMembersKindsAcrossAReopen) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("d.json");
    {
        HostDefaults d(path);
        d.setMap("m", {{"list", QStringList{"a", "b"}}, {"text", "15"}, {"empty", QStringList()}});
        d.setText("t", "x");
    }
    HostDefaults d(path);
    const auto m = d.map("m");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value("list").toStringList(), (QStringList{"a", "b"}));
    // The list went in as a QStringList but comes back as a QVariantList, so readers should
    // convert it, not test for the type they stored.
    EXPECT_EQ(m->value("list").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(m->value("text").typeId(), QMetaType::QString);
    EXPECT_TRUE(m->value("empty").toList().isEmpty());
    EXPECT_FALSE(d.map("t")) << "a text is not a map";
    EXPECT_FALSE(d.map("absent"));
}

TEST(HostDefaults, AChangeIsReadAtOnceAndInTheFileOnceFlushed) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("d.json");
    HostDefaults d(path);
    d.setText("t", QStringLiteral("one"));
    // Two changes to one key before a flush: the later one must win both in memory and in the
    // file.
    d.setText("t", QStringLiteral("two"));
    EXPECT_EQ(d.text("t"), QStringLiteral("two"));
    d.flush();
    EXPECT_EQ(HostDefaults(path).text("t"), QStringLiteral("two"));
    // A change after a flush is written as well: the writer serves more than one flush.
    d.setText("t", QStringLiteral("three"));
    d.flush();
    EXPECT_EQ(HostDefaults(path).text("t"), QStringLiteral("three"));
}

TEST(HostDefaults, ChangesFromSeveralThreadsAllReachTheFile) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("d.json");
    // Makes 200 distinct keys. The value t * 1000 + k names its writer: "k3-49" holds 3049, so a
    // mix-up between threads would show.
    constexpr int kThreads = 4, kKeys = 50;
    {
        HostDefaults d(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&d, t] {
                for (int k = 0; k < kKeys; ++k) d.setWhole(QStringLiteral("k%1-%2").arg(t).arg(k), t * 1000 + k);
            });
        }
        for (std::thread &thread : threads) thread.join();
        // The last change of a burst races the write of the ones before it.
        d.setWhole(QStringLiteral("k0-0"), -1);
    }  // the destructor flushes
    HostDefaults reopened(path);
    EXPECT_EQ(reopened.whole(QStringLiteral("k0-0")), -1);
    for (int t = 0; t < kThreads; ++t) {
        // Thread 0 starts at 1 because "k0-0" was overwritten with -1 after the join.
        for (int k = t == 0 ? 1 : 0; k < kKeys; ++k)
            EXPECT_EQ(reopened.whole(QStringLiteral("k%1-%2").arg(t).arg(k)), t * 1000 + k) << t << " " << k;
    }
}

// A file the host wrote in its earlier format comes over whole, its kinds kept, and is not left
// behind once its entries are in the new file.
TEST(HostDefaults, AFileOfTheEarlierFormatComesOverWhole) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("host_defaults.json");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // The whole number is quoted: as a JSON number read into a double it would become
    // 9007199254740992.
    earlier.write(R"({"entries": {
        "flag": {"kind": "flag", "value": true},
        "text": {"kind": "text", "value": "a"},
        "whole": {"kind": "whole", "value": "9007199254740993"},
        "real": {"kind": "real", "value": 0.5},
        "texts": {"kind": "texts", "value": ["x", "y"]},
        "map": {"kind": "map", "value": {"list": ["a"], "text": "15"}}
    }, "format": 1})");
    earlier.close();
    {
        // This store only reads. With no change and no explicit flush, its lifetime alone must
        // leave a file that the next store reads in full.
        HostDefaults d(path);
        EXPECT_TRUE(d.flag("flag"));
        EXPECT_EQ(d.text("text"), QStringLiteral("a"));
    }
    HostDefaults d(path);
    EXPECT_TRUE(d.flag("flag"));
    EXPECT_EQ(d.text("text"), QStringLiteral("a"));
    EXPECT_EQ(d.whole("whole"), 9007199254740993LL);
    EXPECT_EQ(d.real("real"), 0.5);
    EXPECT_EQ(d.texts("texts"), (QStringList{"x", "y"}));
    const auto m = d.map("map");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value("list").toStringList(), QStringList{"a"});
    EXPECT_EQ(m->value("text").toString(), QStringLiteral("15"));
    // Hidden files are listed too, so a leftover temporary or backup file would fail this.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"host_defaults.json"});
}
