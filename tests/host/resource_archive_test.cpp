#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "host/resource_archive.h"
#include "tests/host/zip_fixture.h"

using ov::host::ResourceArchive;
using ov::test::ZipEntry;

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path under `root`, relative, sorted; links are listed, never followed.
QStringList tree(const QString &root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct ArchiveFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString zip() const { return QDir(tmp.path()).filePath(QStringLiteral("a.zip")); }
    QString target() const { return QDir(tmp.path()).filePath(QStringLiteral("target")); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(target())); }
};

}  // namespace

TEST_F(ArchiveFixture, ExtractsFoldersAndFilesByteExact) {
    QByteArray big(ResourceArchive::kChunkSize * 3 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/"), {}, ZipEntry::Kind::Folder},
                                           {QStringLiteral("ruleset/geoip-cn.srs"), big},
                                           {QStringLiteral("ruleset/sub/x.srs"), "x"},
                                           {QStringLiteral("top.txt"), "t"}}));
    ASSERT_TRUE(ResourceArchive::extract(zip(), target()));
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/geoip-cn.srs", "ruleset/sub", "ruleset/sub/x.srs", "top.txt"}));
    EXPECT_EQ(readAll(QDir(target()).filePath("ruleset/geoip-cn.srs")), big);
}

TEST_F(ArchiveFixture, EntriesThatWouldLeaveTheTargetOrAreLinksAreSkipped) {
    const QString outside = QDir(tmp.path()).filePath(QStringLiteral("escaped"));
    ASSERT_TRUE(ov::test::writeZip(zip(), {
        {QStringLiteral("../escaped"), "evil"},
        {QStringLiteral("ui/../../escaped"), "evil"},
        {outside, "evil"},  // absolute
        {QStringLiteral("ui/link"), tmp.path().toUtf8(), ZipEntry::Kind::Symlink},
        {QStringLiteral("ui/link/through"), "evil"},  // would follow the link, had it been made
        {QStringLiteral("._ui"), "apple double"},
        {QStringLiteral("__MACOSX/._index.html"), "kept"},
        {QStringLiteral("ui/index.html"), "<html/>"},
    }));
    ASSERT_TRUE(ResourceArchive::extract(zip(), target()));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(tree(tmp.path()).filter(QStringLiteral("escaped")), QStringList{});
    EXPECT_EQ(tree(target()), (QStringList{"__MACOSX", "__MACOSX/._index.html", "ui", "ui/index.html", "ui/link",
                                           "ui/link/through"}));
    // "ui/link" became a plain folder of the target, not a link out of it.
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("ui/link")).isSymLink());
    EXPECT_EQ(readAll(QDir(target()).filePath("ui/index.html")), "<html/>");
}

TEST_F(ArchiveFixture, AFailedEntryPlacesNothingAndLeavesNoTemporaryFolder) {
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset")));
    QFile old(QDir(target()).filePath("ruleset/old.srs"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/a.srs"), "first entry is fine"},
                                           {QStringLiteral("ruleset/b.srs"), "PAYLOAD-THAT-GETS-CORRUPTED"},
                                           {QStringLiteral("ui/index.html"), "later"}}));
    ASSERT_TRUE(ov::test::corruptEntryData(zip(), "PAYLOAD-THAT-GETS-CORRUPTED"));
    EXPECT_FALSE(ResourceArchive::extract(zip(), target()));
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/old.srs"}));
}

TEST_F(ArchiveFixture, ATopLevelItemReplacesTheOneInPlace) {
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset/stale")));
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/new.srs"), "n"}}));
    ASSERT_TRUE(ResourceArchive::extract(zip(), target()));
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/new.srs"}));
}

TEST_F(ArchiveFixture, MissingOrUnreadableArchivesFail) {
    EXPECT_FALSE(ResourceArchive::extract(zip(), target()));
    QFile junk(zip());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip at all");
    junk.close();
    EXPECT_FALSE(ResourceArchive::extract(zip(), target()));
    EXPECT_EQ(tree(target()), QStringList{});
}
