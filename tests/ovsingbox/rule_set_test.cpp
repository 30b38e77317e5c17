#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "host/host_defaults.h"
#include "host/working_directory.h"
#include "orvane/net_req/ov_req_utils.h"
#include "orvane/ovsingbox/rule_set_files.h"
#include "orvane/pages/account_setting/subpage/advanced_setting/ruleset_cache_cleaner.h"
#include "standins/service/rule_set_routes.h"
#include "standins/service/service_standin.h"
#include "tests/host/raw_http_server.h"
#include "tests/host/temp_home.h"
#include "tests/host/zip_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_shared.h"
#include "tests/support/test_util.h"

using namespace ov;
using standins::RuleSetRoutes;
using standins::ServiceReply;
using standins::ServiceStandin;
using test::FakeClock;
using test::ScopedShared;

namespace {

// A missing file and an empty one both give an empty array, so comparing with non-empty bytes also
// proves that the file exists.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT macros need a void function, and a failure here leaves only this helper, not the calling
// test.
void writeRuleFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Sets the modification time back from the caller's `now`. Call it after writing, since a write
// renews the time. ReadWrite without Truncate keeps the contents.
void age(const QString &path, const QDateTime &now, qint64 hours) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(-hours * 3600), QFileDevice::FileModificationTime));
}

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString &folder) {
    // Hidden files are included because part files start with a dot. Sorting makes two listings
    // comparable.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The rule-set files of a working directory inside `root`, fed by the service stand-in: its web
// base is the first one, and the public collections point at it too.
struct RuleSetTest : ::testing::Test {
    QTemporaryDir root;
    QString working;
    ServiceStandin service;
    RuleSetFiles files;
    // The web list is static, so it is saved here, before SetUp replaces it, and put back in
    // TearDown.
    QStringList previousWebList = OVReqUtils::webList();
    // Taken once and given to the fake clock as well, so a file aged by exactly 192 hours is
    // exactly eight days old however long the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    ScopedShared<Clock, FakeClock> clock;

    void SetUp() override {
        working = QDir(root.path()).filePath("Working");
        QDir().mkpath(QDir(working).filePath("ruleset"));
        ASSERT_NE(service.start(), 0);
        OVReqUtils::setWebList({service.baseUrl()});
        const QString collection = service.baseUrl() + "rule-set/";
        files.setBases({collection, collection, collection});
        files.setWorkingDir([this]() -> std::optional<QString> { return working; });
        clock->setSinceEpoch(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
    }
    void TearDown() override { OVReqUtils::setWebList(previousWebList); }

    QString finalFile(const QString &name) const { return QDir(working).filePath("ruleset/" + name); }
    // Counts downloads of files only: the list is served at "/rule-set", without the final slash,
    // and so does not match.
    int fileRequests() const {
        int count = 0;
        for (const auto &r : service.requests())
            if (r.path.startsWith("/rule-set/")) ++count;
        return count;
    }
    // Replaces the served list with the given entries under route.rule_set. The handler captures
    // the list by value because it runs after this function has returned.
    void serveList(const QJsonArray &ruleSets) {
        const QJsonObject list{{"route", QJsonObject{{"rule_set", ruleSets}}}};
        service.addRoute("GET", "/rule-set", ServiceStandin::Access::Tourist,
                         [list](const standins::ServiceRequest &, const QString &) { return ServiceReply::json(list); });
    }
};

}  // namespace

TEST_F(RuleSetTest, AFreshFolderEndsWithTheServicesFiles) {
    QCoro::waitFor(files.fetchRemoteRuleSet());
    QStringList expectedUrls;
    for (const QString &name : RuleSetRoutes::names()) {
        expectedUrls << service.baseUrl() + "rule-set/" + name;
        EXPECT_EQ(readFile(finalFile(name)), RuleSetRoutes::bytes(name)) << name.toStdString();
        // The downloaded copy stays in "ruleset_download" beside the one in "ruleset".
        EXPECT_EQ(readFile(QDir(working).filePath("ruleset_download/" + name)), RuleSetRoutes::bytes(name));
    }
    EXPECT_EQ(files.urls(), expectedUrls);
    EXPECT_EQ(fileRequests(), RuleSetRoutes::names().size());

    // A second refresh finds every file in place, whatever its age, and fetches nothing.
    age(finalFile("geoip-cn.srs"), now, 24 * 30);
    QCoro::waitFor(files.fetchRemoteRuleSet());
    EXPECT_EQ(fileRequests(), RuleSetRoutes::names().size());
    // No part file is left anywhere.
    for (const QString &file : filesBelow(working)) EXPECT_FALSE(file.contains(".part")) << file.toStdString();
}

TEST_F(RuleSetTest, OnlyFilesOlderThanSevenWholeDaysAreRefreshedFromTheirCollection) {
    QCoro::waitFor(files.fetchRemoteRuleSet());
    // The first fetch supplied the URLs and files; clearing the log makes the counts below those
    // of the update alone.
    service.clearRequests();
    writeRuleFile(finalFile("geoip-cn.srs"), "old geoip");
    // 192 hours are eight whole days, which is more than seven, so this file is due.
    age(finalFile("geoip-cn.srs"), now, 8 * 24);
    writeRuleFile(finalFile("geosite-meta.srs"), "old meta");
    // 169 hours still count as seven whole days, so this file must be left alone.
    age(finalFile("geosite-meta.srs"), now, 7 * 24 + 1);

    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    EXPECT_EQ(service.requestCount("/rule-set/geoip-cn.srs"), 1);
    EXPECT_EQ(fileRequests(), 1);
    EXPECT_EQ(readFile(finalFile("geoip-cn.srs")), RuleSetRoutes::bytes("geoip-cn.srs"));
    EXPECT_EQ(readFile(finalFile("geosite-meta.srs")), "old meta");

    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    EXPECT_EQ(fileRequests(), 1);  // fresh now
}

TEST_F(RuleSetTest, TheCollectionIsChosenByFileName) {
    // Three different hosts make the chosen collection readable from the result.
    files.setBases({"https://geosite.example/", "https://geoip.example/", "https://adblock.example/"});
    // Only the last path segment survives, and its name picks the base; the original host and
    // folders are dropped. The entry ending in ".." has no usable name and disappears, so five
    // URLs give four.
    EXPECT_EQ(files.convertUrls({"https://web.example/rule-set/geoip-cn.srs", "https://web.example/x/geosite-google.srs",
                                 "https://web.example/adblocksingbox.srs", "https://web.example/a/../b/..",
                                 "https://web.example/geosite-geolocation-!cn.srs"}),
              (QStringList{"https://geoip.example/geoip-cn.srs", "https://geosite.example/geosite-google.srs",
                           "https://adblock.example/adblocksingbox.srs", "https://geosite.example/geosite-geolocation-!cn.srs"}));
    // The fixed list is built on the same bases, so it follows setBases too.
    const QStringList fixed = files.fixedUrls();
    ASSERT_EQ(fixed.size(), 7);
    EXPECT_EQ(fixed[2], "https://geoip.example/geoip-cn.srs");
    EXPECT_EQ(fixed[5], "https://geosite.example/qxil@vzcfqig.kyp");
    EXPECT_EQ(fixed[6], "https://adblock.example/adblocksingbox.srs");
}

TEST_F(RuleSetTest, AFileIsOutdatedWhenMissingOrMoreThanSevenWholeDaysOld) {
    const QString file = finalFile("probe.srs");
    // The file does not exist yet, and missing counts as outdated.
    EXPECT_TRUE(files.isFileOutdated(file));
    writeRuleFile(file, "x");
    // Ages are cut down to whole days before they are compared: 191 hours are seven days and not
    // outdated, 192 hours are eight and outdated.
    const QList<QPair<qint64, bool>> rows{{0, false}, {7 * 24 + 1, false}, {8 * 24 - 1, false}, {8 * 24, true}, {24 * 365, true}};
    for (const auto &[hours, outdated] : rows) {
        age(file, now, hours);
        EXPECT_EQ(files.isFileOutdated(file), outdated) << hours;
    }
}

TEST_F(RuleSetTest, AFailedOrForeignDownloadNeverReplacesAGoodFile) {
    // Shortened so that the row whose answer never comes ends quickly.
    files.setInactivityLimit(std::chrono::milliseconds(300));
    QCoro::waitFor(files.fetchRemoteRuleSet());
    const QString name = "geoip-cn.srs";
    const QString path = "/rule-set/" + name;
    struct Row {
        const char *what;
        standins::PathRule rule;
    };
    // A login page arrives with status 200, so the status alone can't decide whether a body may be
    // stored.
    ServiceReply html;
    html.contentType = "text/html";
    html.body = "<html><body>Please sign in to the Wi-Fi</body></html>";
    ServiceReply empty;
    empty.contentType = "application/octet-stream";
    // In the two rows without a reply, the third value is set for the answer that never comes and
    // the fourth for the closed connection.
    const QList<Row> rows{
        {"404", {ServiceReply::failure(404, "not found", 404)}},
        {"an HTML page with status 200", {html}},
        {"an empty body with status 200", {empty}},
        {"a connection closed without an answer", {std::nullopt, 0, false, true}},
        {"an answer that never comes", {std::nullopt, 0, true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts again from a good but outdated file; a fresh one would not be requested,
        // and the test would prove nothing.
        writeRuleFile(finalFile(name), "SRS\x01good");
        age(finalFile(name), now, 9 * 24);
        service.setRule(path, row.rule);
        service.clearRequests();
        QCoro::waitFor(files.updateRulesetFilesIfNeeded());
        EXPECT_GE(service.requestCount(path), 1);  // Qt tries a closed connection once more
        EXPECT_EQ(readFile(finalFile(name)), QByteArray("SRS\x01good"));
        service.release(path);
    }
    service.clearRules();

    // A rule set cut off after its first bytes.
    ov::test::RawHttpServer truncating;
    // The header promises 100000 bytes and only a few follow. Status and content type look right,
    // so the missing length is what must stop the file from being stored.
    truncating.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\nSRS\x01cut";
    // The update takes its files from the collections, so moving the bases is enough to send it to
    // the other server.
    files.setBases({truncating.baseUrl(), truncating.baseUrl(), truncating.baseUrl()});
    writeRuleFile(finalFile(name), "SRS\x01good");
    age(finalFile(name), now, 9 * 24);
    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    // Without this check the unchanged file could simply mean that no download was tried.
    EXPECT_FALSE(truncating.requests.isEmpty());
    EXPECT_EQ(readFile(finalFile(name)), QByteArray("SRS\x01good"));
    for (const QString &file : filesBelow(working)) EXPECT_FALSE(file.contains(".part")) << file.toStdString();
}

TEST_F(RuleSetTest, NamesThatLeaveTheFolderWriteNothing) {
    // Decoded, %2F is a slash, %5C a backslash and %2e%2e is "..". Of the six entries only the
    // last names a usable file.
    serveList(QJsonArray{QJsonObject{{"url", "rule-set/..%2F..%2Fevil.srs"}}, QJsonObject{{"url", "rule-set/%2e%2e"}},
                         QJsonObject{{"url", ".."}}, QJsonObject{{"url", "rule-set/sub%5Cevil.srs"}},
                         QJsonObject{{"url", "rule-set/"}}, QJsonObject{{"url", "rule-set/geoip-cn.srs"}}});
    // The decoys would answer if such a name were resolved into a path, so a missing evil.srs is
    // not just the effect of a failed request.
    for (const char *decoy : {"/evil.srs", "/rule-set/../../evil.srs"})
        service.addRoute("GET", decoy, ServiceStandin::Access::Tourist, [](const standins::ServiceRequest &, const QString &) {
            ServiceReply reply;
            reply.body = QByteArray("SRS\x01 evil");
            return reply;
        });
    // The listing starts at the parent of the working directory. From "Working/ruleset", a name
    // such as "../../evil.srs" would land there.
    const QStringList before = filesBelow(root.path());
    QCoro::waitFor(files.fetchRemoteRuleSet());
    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    QStringList added = filesBelow(root.path());
    // What remains after taking away the earlier files is exactly what the two calls wrote.
    for (const QString &f : before) added.removeOne(f);
    EXPECT_EQ(added, (QStringList{"Working/ruleset/geoip-cn.srs", "Working/ruleset_download/geoip-cn.srs"}));

    // The name is judged after percent-decoding. Empty names, dots alone, slashes, backslashes, a
    // line feed (%0A) and a non-ASCII character (%E4%B8%AD) are refused. The query is not part of
    // the name, so "x.srs?name=../../y" gives "x.srs".
    const QList<QPair<QString, std::optional<QString>>> names{
        {"https://w.example/a/geoip-cn.srs", "geoip-cn.srs"},
        {"https://w.example/a/geosite-geolocation-!cn.srs", "geosite-geolocation-!cn.srs"},
        {"https://w.example/a/qxil@vzcfqig.kyp", "qxil@vzcfqig.kyp"},
        {"https://w.example/a/..", std::nullopt},
        {"https://w.example/a/.", std::nullopt},
        {"https://w.example/a/", std::nullopt},
        {"https://w.example/a/..%2F..%2F.bashrc", std::nullopt},
        {"https://w.example/a/x%5Cy.srs", std::nullopt},
        {"https://w.example/a/x%0Ay.srs", std::nullopt},
        {"https://w.example/a/%E4%B8%AD.srs", std::nullopt},
        {"https://w.example/a/x.srs?name=../../y", "x.srs"},
    };
    for (const auto &[url, name] : names) EXPECT_EQ(RuleSetFiles::safeFileName(url), name) << url.toStdString();
}

TEST_F(RuleSetTest, AListWithoutUrlsGivesTheFixedListAndDownloadsNothing) {
    // The list has entries, but none carries a URL: one lacks the key, one is null itself and one
    // has a null value. This differs from an empty list, which leaves the known URLs unchanged.
    serveList(QJsonArray{QJsonObject{{"tag", "geoip-cn"}}, QJsonValue::Null, QJsonObject{{"url", QJsonValue::Null}}});
    QCoro::waitFor(files.fetchRemoteRuleSet());
    EXPECT_EQ(files.urls(), files.fixedUrls());
    EXPECT_EQ(fileRequests(), 0);
    // The download folder is not even created when there is nothing to fetch.
    EXPECT_FALSE(QFileInfo::exists(QDir(working).filePath("ruleset_download")));
}

TEST_F(RuleSetTest, AListThatIsNotUsableLeavesTheUrlsAsTheyWere) {
    QCoro::waitFor(files.fetchRemoteRuleSet());
    const QStringList learned = files.urls();
    ServiceReply notJson;
    notJson.body = "<html>";
    // In turn: a body that is not JSON, an empty rule_set, a route that is not an object, and a
    // server error. After each of them the URLs learned earlier must still stand.
    const QList<ServiceReply> answers{notJson, ServiceReply::json({{"route", QJsonObject{{"rule_set", QJsonArray{}}}}}),
                                      ServiceReply::json({{"route", "x"}}), ServiceReply::failure(500, "down", 500)};
    for (const ServiceReply &answer : answers) {
        service.setRule("/rule-set", {answer});
        QCoro::waitFor(files.fetchRemoteRuleSet());
        EXPECT_EQ(files.urls(), learned);
    }
    service.clearRules();
}

TEST_F(RuleSetTest, RefreshesStartedTogetherDownloadEachFileOnce) {
    bool firstDone = false, secondDone = false;
    // The task is moved into the coroutine's own frame, and nothing is captured, so the wrapper
    // depends only on the flag staying alive.
    auto run = [](QCoro::Task<void> task, bool *done) -> QCoro::Task<void> {
        co_await std::move(task);
        *done = true;
    };
    // QCoro tasks start when they are called, so both refreshes are under way before waitUntil
    // first lets the event loop run.
    auto a = run(files.fetchRemoteRuleSet(), &firstDone);
    auto b = run(files.fetchRemoteRuleSet(), &secondDone);
    ASSERT_TRUE(ov::test::waitUntil([&] { return firstDone && secondDone; }));
    // A count of 1 means the second refresh did not repeat the downloads of the first, although no
    // file was in place when both began.
    for (const QString &name : RuleSetRoutes::names()) EXPECT_EQ(service.requestCount("/rule-set/" + name), 1) << name.toStdString();

    // Ten days makes each file due, so the update path is put to the same test as the first fetch.
    for (const QString &name : RuleSetRoutes::names()) age(finalFile(name), now, 10 * 24);
    service.clearRequests();
    firstDone = secondDone = false;
    auto c = run(files.updateRulesetFilesIfNeeded(), &firstDone);
    auto d = run(files.updateRulesetFilesIfNeeded(), &secondDone);
    ASSERT_TRUE(ov::test::waitUntil([&] { return firstDone && secondDone; }));
    for (const QString &name : RuleSetRoutes::names()) EXPECT_EQ(service.requestCount("/rule-set/" + name), 1) << name.toStdString();
}

TEST_F(RuleSetTest, WithoutAWorkingDirectoryNothingIsWritten) {
    // Without a folder there is nowhere to store a file, so neither call may request one.
    files.setWorkingDir([]() -> std::optional<QString> { return std::nullopt; });
    QCoro::waitFor(files.fetchRemoteRuleSet());
    EXPECT_EQ(files.urls().size(), RuleSetRoutes::names().size());  // the list is learned all the same
    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    EXPECT_EQ(fileRequests(), 0);
}

TEST_F(RuleSetTest, AFileLargerThanTheCapIsNotStoredAndTheOldOneStays) {
    // Leaves good copies in both folders; the one in "ruleset_download" is compared at the end.
    QCoro::waitFor(files.fetchRemoteRuleSet());
    service.clearRequests();
    writeRuleFile(finalFile("geoip-cn.srs"), "old geoip");
    age(finalFile("geoip-cn.srs"), now, 8 * 24);
    // The cap is 65536 bytes, while the reply below has 1048580: four leading bytes and 1048576 of
    // filler.
    files.setMaxFileSize(64 * 1024);
    service.addRoute("GET", "/rule-set/geoip-cn.srs", ServiceStandin::Access::Tourist,
                     [](const standins::ServiceRequest &, const QString &) {
                         ServiceReply reply;
                         reply.contentType = "application/octet-stream";
                         reply.body = QByteArray("SRS\x01") + QByteArray(1024 * 1024, 'x');
                         return reply;
                     });
    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    // The file was asked for once, so the old contents stay because the answer was refused, not
    // because the update was skipped.
    EXPECT_EQ(service.requestCount("/rule-set/geoip-cn.srs"), 1);
    EXPECT_EQ(readFile(finalFile("geoip-cn.srs")), "old geoip");
    // The oversized body did not replace the intermediate copy either, which still has the bytes
    // of the first fetch.
    EXPECT_EQ(readFile(QDir(working).filePath("ruleset_download/geoip-cn.srs")), RuleSetRoutes::bytes("geoip-cn.srs"));
    for (const QString &file : filesBelow(working)) EXPECT_FALSE(file.contains(".part")) << file.toStdString();
}

TEST_F(RuleSetTest, PartFilesOfAnEarlierRunAreRemovedAtTheFirstRefresh) {
    // Made by hand, because no refresh has run yet that could have created it.
    QDir().mkpath(QDir(working).filePath("ruleset_download"));
    // Part files are hidden and named after their target with an additional piece before ".part".
    // They can be left in either folder, so both must be swept.
    const QStringList stale{"ruleset_download/.geoip-cn.srs.1f2e.part", "ruleset_download/.geosite-meta.srs.9a.part",
                            "ruleset/.geoip-cn.srs.77.part"};
    for (const QString &part : stale) writeRuleFile(QDir(working).filePath(part), QByteArray(4096, 'p'));
    // An ordinary file that no list mentions, to show that the sweep goes by the part name and
    // doesn't empty the folder.
    writeRuleFile(finalFile("keep.srs"), "not a part");
    QCoro::waitFor(files.fetchRemoteRuleSet());
    for (const QString &part : stale) EXPECT_FALSE(QFile::exists(QDir(working).filePath(part))) << part.toStdString();
    EXPECT_EQ(readFile(finalFile("keep.srs")), "not a part");
}

namespace {

// The App's rule-set writer and the host's placement of the bundled archive on one home: the
// host removes "ruleset" at a launch and puts the archive's sets back a moment later, and the
// App clears it with its caches; what the refresh downloads meanwhile must land there and
// outlive the archive's older files.
struct RuleSetsBesideTheHost : ::testing::Test {
    test::TempHome home;
    QTemporaryDir data;
    // Kept outside the home, so that the defaults file does not appear among the entries of the
    // working directory.
    host::HostDefaults defaults{QDir(data.path()).filePath("host_defaults.json")};
    host::WorkingDirectoryPreparer preparer{{"programsCopied", "rulesetsReplaced"}};
    ServiceStandin service;
    RuleSetFiles files;
    QStringList previousWebList = OVReqUtils::webList();

    void SetUp() override {
        const QString resources = QDir(data.path()).filePath("resources");
        ASSERT_TRUE(QDir().mkpath(resources));
        // Older sets under two of the service's names, and one only the archive has.
        ASSERT_TRUE(test::writeZip(QDir(resources).filePath("ruleset.zip"),
                                   {{"ruleset/geoip-cn.srs", "archived geoip"},
                                    {"ruleset/adblocksingbox.srs", "archived adblock"},
                                    {"ruleset/geosite-archived-only.srs", "archived only"}}));
        // The preparer finds ruleset.zip in this folder, so it is set before a test first prepares
        // the directory.
        preparer.setResourceFolder(resources);
        preparer.setDefaults(&defaults);
        // An hour is far longer than a test, so the delayed extraction can't run by itself between
        // two steps.
        preparer.setRulesetDelay(std::chrono::hours(1));  // brought forward by whenRulesetsPlaced
        ASSERT_NE(service.start(), 0);
        OVReqUtils::setWebList({service.baseUrl()});
        // The same directory the host prepares, which is what brings the two writers together.
        files.setWorkingDir([this]() -> std::optional<QString> { return home.working(); });
    }
    void TearDown() override { OVReqUtils::setWebList(previousWebList); }

    QByteArray final(const QString &name) const { return readFile(home.workingFile("ruleset/" + name)); }
    // The host's delayed extraction, run now.
    void placeDelayedRulesets() {
        // Asking to be told about the placement also brings it forward, so the wait is short
        // despite the one-hour delay.
        bool placed = false;
        preparer.whenRulesetsPlaced([&placed] { placed = true; });
        ASSERT_TRUE(test::waitUntil([&placed] { return placed; }));
    }
    // Where a name is in both sources the downloaded bytes must win, and the set found only in the
    // archive must be there too. The listing includes hidden entries, so temporary files or
    // folders starting with a dot would be noticed.
    void expectDownloadsKeptAndArchiveFilledIn() {
        for (const QString &name : RuleSetRoutes::names()) EXPECT_EQ(final(name), RuleSetRoutes::bytes(name)) << name.toStdString();
        EXPECT_EQ(final("geosite-archived-only.srs"), "archived only");
        const QStringList entries = QDir(home.working()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) EXPECT_FALSE(entry.startsWith(".")) << "left behind: " << entry.toStdString();
    }
};

}  // namespace

TEST_F(RuleSetsBesideTheHost, ARefreshWhileTheLaunchRemovedTheFolderLandsAndOutlivesTheArchive) {
    preparer.prepareWorkingDirectory();  // first launch: the archive's sets
    ASSERT_EQ(final("geoip-cn.srs"), "archived geoip");
    preparer.prepareWorkingDirectory();  // second launch: removed, back after the delay
    ASSERT_FALSE(QFileInfo::exists(home.workingFile("ruleset")));

    // The "ruleset" folder is missing at this moment, so the refresh has to create it before its
    // files can land.
    QCoro::waitFor(files.fetchRemoteRuleSet());
    EXPECT_EQ(final("geoip-cn.srs"), RuleSetRoutes::bytes("geoip-cn.srs")) << "the download never reached the folder";
    // The archive comes second here and holds an older geoip-cn.srs, which must not overwrite the
    // download.
    placeDelayedRulesets();
    EXPECT_TRUE(defaults.flag("rulesetsReplaced"));
    expectDownloadsKeptAndArchiveFilledIn();
}

TEST_F(RuleSetsBesideTheHost, ARefreshAfterTheCachesWereClearedLandsAndTheArchiveFillsInTheRest) {
    preparer.prepareWorkingDirectory();
    // The second call removes the sets, as in the test above, and the placement that follows
    // completes the replacement and sets the flag.
    preparer.prepareWorkingDirectory();
    placeDelayedRulesets();
    ASSERT_TRUE(defaults.flag("rulesetsReplaced"));

    // Takes the host's sets away, so the refresh finds the files missing and downloads them.
    ASSERT_TRUE(RulesetCacheCleaner::clear(home.working()).ok());
    QCoro::waitFor(files.fetchRemoteRuleSet());
    EXPECT_EQ(final("geoip-cn.srs"), RuleSetRoutes::bytes("geoip-cn.srs")) << "the download never reached the folder";
    // The App then asks the host to put the bundled sets back.
    preparer.prepareWorkingDirectoryInBackground();
    bool prepared = false;
    // The preparation runs in the background, so the files are compared only after this callback
    // has fired.
    preparer.whenPrepared([&prepared] { prepared = true; });
    ASSERT_TRUE(test::waitUntil([&prepared] { return prepared; }));
    expectDownloadsKeptAndArchiveFilledIn();

    // The extraction's other order: the host's sets are back before the download lands.
    ASSERT_TRUE(RulesetCacheCleaner::clear(home.working()).ok());
    // Here the archive's sets are back as soon as the call returns, unlike at the second launch in
    // the test above.
    preparer.prepareWorkingDirectory();
    ASSERT_EQ(final("geoip-cn.srs"), "archived geoip");
    // The update replaces only files more than seven whole days old, so the archived one is aged
    // to eight. The real time is used because this fixture has no fake clock.
    age(home.workingFile("ruleset/geoip-cn.srs"), QDateTime::currentDateTime(), 24 * 8);
    files.setBases({service.baseUrl() + "rule-set/", service.baseUrl() + "rule-set/", service.baseUrl() + "rule-set/"});
    QCoro::waitFor(files.updateRulesetFilesIfNeeded());
    EXPECT_EQ(final("geoip-cn.srs"), RuleSetRoutes::bytes("geoip-cn.srs"));
}
