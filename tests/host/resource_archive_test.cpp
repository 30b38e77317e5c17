/*
 * Checks ResourceArchive::extract with small archives built on the spot. Every test gets a
 * temporary folder of its own with an empty "target" inside it, writes a.zip beside that target,
 * extracts one named top-level folder and looks at the result. The checks mostly compare the whole
 * listing of the target rather than single files, so a stray entry or a left-over staging folder
 * fails a test just as a missing file does. The zip itself lies outside the target and never shows
 * in that listing.
 */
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

// A file that cannot be opened reads as empty, the same as an empty file. The expected contents
// below are non-empty for that reason: a missing file then fails the comparison.
QByteArray readArchiveFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path under `root`, relative, sorted; links are listed, never followed.
QStringList tree(const QString &root) {
    QStringList out;
    // Hidden brings in names that begin with a dot, and System brings in broken links, which Qt
    // would otherwise leave out of the listing.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, and the expected lists are written in sorted order.
    out.sort();
    return out;
}

struct ArchiveFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString zip() const { return QDir(tmp.path()).filePath(QStringLiteral("a.zip")); }
    QString target() const { return QDir(tmp.path()).filePath(QStringLiteral("target")); }
    // A failed assertion in SetUp keeps the test body from running, so every body can count on the
    // folder being there.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(target())); }
};

}  // namespace

TEST_F(ArchiveFixture, ExtractsFoldersAndFilesByteExact) {
    // Three full chunks and 17 bytes more, so a copy that works in steps of kChunkSize also has to
    // deal with a short last step.
    QByteArray big(ResourceArchive::kChunkSize * 3 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/"), {}, ZipEntry::Kind::Folder},
                                           {QStringLiteral("ruleset/geoip-cn.srs"), big},
                                           {QStringLiteral("ruleset/sub/x.srs"), "x"},
                                           {QStringLiteral("top.txt"), "t"}}));
    // "top.txt" lies outside "ruleset" and so is absent from the listing below, which does not
    // make the extraction fail.
    ASSERT_TRUE(ResourceArchive::extract(zip(), target(), "ruleset"));
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/geoip-cn.srs", "ruleset/sub", "ruleset/sub/x.srs"}));
    EXPECT_EQ(readArchiveFile(QDir(target()).filePath("ruleset/geoip-cn.srs")), big);
}

TEST_F(ArchiveFixture, EntriesThatWouldLeaveTheTargetOrAreLinksAreSkipped) {
    // The target is <tmp>/target, so "../escaped", "ui/../../escaped" and the absolute path all
    // lead to this one file.
    const QString outside = QDir(tmp.path()).filePath(QStringLiteral("escaped"));
    // The link entry points at the temporary folder: written through a real link,
    // "ui/link/through" would end up as "through" beside the target.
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
    ASSERT_TRUE(ResourceArchive::extract(zip(), target(), "ui"));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Searches at every depth. An entry that only had its ".." removed would land inside the
    // target, where the check above does not look.
    EXPECT_EQ(tree(tmp.path()).filter(QStringLiteral("escaped")), QStringList{});
    EXPECT_EQ(tree(target()), (QStringList{"ui", "ui/index.html", "ui/link", "ui/link/through"}));
    // "ui/link" became a plain folder of the target, not a link out of it.
    EXPECT_FALSE(QFileInfo(QDir(target()).filePath("ui/link")).isSymLink());
    EXPECT_EQ(readArchiveFile(QDir(target()).filePath("ui/index.html")), "<html/>");
}

TEST_F(ArchiveFixture, AFailedEntryPlacesNothingAndLeavesNoTemporaryFolder) {
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset")));
    QFile old(QDir(target()).filePath("ruleset/old.srs"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The sound entry comes first, so an extraction that placed files one at a time would leave
    // a.srs behind when b.srs fails.
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/a.srs"), "first entry is fine"},
                                           {QStringLiteral("ruleset/b.srs"), "PAYLOAD-THAT-GETS-CORRUPTED"},
                                           {QStringLiteral("ui/index.html"), "later"}}));
    ASSERT_TRUE(ov::test::corruptEntryData(zip(), "PAYLOAD-THAT-GETS-CORRUPTED"));
    EXPECT_FALSE(ResourceArchive::extract(zip(), target(), "ruleset"));
    // One listing shows three things: a.srs was not placed, the old folder kept its content, and
    // no staging folder stayed in the target.
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/old.srs"}));
}

TEST_F(ArchiveFixture, ATopLevelItemReplacesTheOneInPlace) {
    // The archive has no "stale" folder. Merging into the existing "ruleset" would keep it;
    // replacing the whole folder removes it.
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset/stale")));
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/new.srs"), "n"}}));
    ASSERT_TRUE(ResourceArchive::extract(zip(), target(), "ruleset"));
    EXPECT_EQ(tree(target()), (QStringList{"ruleset", "ruleset/new.srs"}));
}

TEST_F(ArchiveFixture, MissingOrUnreadableArchivesFail) {
    // Nothing has been written at this path yet, which makes it the missing archive; the junk file
    // below is the unreadable one.
    EXPECT_FALSE(ResourceArchive::extract(zip(), target(), "ruleset"));
    QFile junk(zip());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip at all");
    junk.close();
    EXPECT_FALSE(ResourceArchive::extract(zip(), target(), "ruleset"));
    EXPECT_EQ(tree(target()), QStringList{});
}

TEST_F(ArchiveFixture, OnlyTheExpectedTopLevelFolderIsWritten) {
    // An empty "ui" that is there beforehand: it must still be empty afterwards, although the
    // archive carries ui/evil.html.
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ui")));
    QFile core(QDir(target()).filePath("corvantiscore"));
    ASSERT_TRUE(core.open(QIODevice::WriteOnly));
    core.write("the real core");
    core.close();
    // "rulesets" begins with "ruleset", so the name has to match the whole first path component.
    // The leading "./" is no component of its own: "./ruleset/sub/c.srs" counts as
    // ruleset/sub/c.srs.
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("ruleset/a.srs"), "a"},
                                           {QStringLiteral("corvantiscore"), "replaced core"},
                                           {QStringLiteral("ui/evil.html"), "replaced ui"},
                                           {QStringLiteral("__MACOSX/ruleset/._a.srs"), "apple"},
                                           {QStringLiteral("rulesets/b.srs"), "a sibling by prefix"},
                                           {QStringLiteral("./ruleset/sub/c.srs"), "c"}}));
    ASSERT_TRUE(ResourceArchive::extract(zip(), target(), "ruleset"));
    EXPECT_EQ(tree(target()), (QStringList{"corvantiscore", "ruleset", "ruleset/a.srs", "ruleset/sub", "ruleset/sub/c.srs", "ui"}));
    EXPECT_EQ(readArchiveFile(QDir(target()).filePath("corvantiscore")), "the real core");

    // Without the folder there is nothing to place, and nothing else is.
    ASSERT_TRUE(ov::test::writeZip(zip(), {{QStringLiteral("corvantiscore"), "replaced core"}}));
    EXPECT_FALSE(ResourceArchive::extract(zip(), target(), "ui2"));
    // The name must be a single plain component. An empty name or "." taken for the target itself
    // would let the archive's only entry, the core, match.
    for (const char *bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(ResourceArchive::extract(zip(), target(), bad)) << bad;
    EXPECT_EQ(readArchiveFile(QDir(target()).filePath("corvantiscore")), "the real core");
}

TEST_F(ArchiveFixture, ArchivesThatInflatePastTheLimitsPlaceNothing) {
    ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset")));
    const QByteArray zeros(4 * 1024 * 1024, '\0');  // deflates about a thousandfold
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    // Varied bytes instead of one long run, so that the total is the limit in play for these
    // entries and not the ratio.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    struct Case {
        const char *name;
        QList<ov::test::ZipEntry> entries;
        // The total size in bytes, then the ratio. Two noise files make 2 * 65536 = 131072 bytes,
        // over the total of 102400, while one makes 65536 and fits. The first case passes {} and
        // so shows that the default limits refuse the bomb.
        ov::host::ExtractionLimits limits;
        bool placed;
    } cases[] = {
        {"bomb", {{"ruleset/a.srs", "a"}, {"ruleset/zeros.srs", zeros, ov::test::ZipEntry::Kind::File, true}}, {}, false},
        {"bomb within a generous ratio", {{"ruleset/zeros.srs", zeros, ov::test::ZipEntry::Kind::File, true}},
         {512LL * 1024 * 1024, 10000}, true},
        {"over the total", {{"ruleset/a.srs", noise}, {"ruleset/b.srs", noise}}, {100 * 1024, 100}, false},
        {"within the total", {{"ruleset/a.srs", noise}}, {100 * 1024, 100}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ov::test::writeZip(zip(), c.entries));
        EXPECT_EQ(ResourceArchive::extract(zip(), target(), "ruleset", c.limits), c.placed);
        if (!c.placed) EXPECT_EQ(tree(target()), QStringList{"ruleset"}) << "nothing placed, no staging left";
        // Back to one empty "ruleset", so that a case that placed files does not change the
        // listing the next one expects.
        ASSERT_TRUE(QDir(QDir(target()).filePath("ruleset")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(QDir(target()).filePath("ruleset")));
    }
}
