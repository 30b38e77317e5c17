/*
 * Runs OVImageCache against an HTTP server on loopback and a temporary folder, so a test can
 * compare three things: the pictures handed back, the requests the server saw, and the files and
 * index rows left on disk. The request count is the main evidence: a picture that arrives without
 * a new request came from the store. The fixture supplies the folder, the server and blocking
 * forms of the cache's asynchronous calls. Caches built from the same settings share one folder,
 * which is how the tests play a later run of the program. StoredIndex reads or writes the SQLite
 * index without going through the cache.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <vector>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "orvane/widgets/image_cache.h"
#include "tests/host/raw_http_server.h"

using namespace ov;
using ov::test::RawHttpServer;

namespace {

// The pixels depend on the side alone, so two calls with the same side give the same bytes. Tests
// rely on this when they call it again just for a size, as for a Content-Length header.
QByteArray png(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // Noise keeps the file near its raw size, so sizes are predictable.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// GoogleTest builds a new fixture for each test, so no test sees the folder, server or requests of
// another.
struct CacheFixture : ::testing::Test {
    // The server on loopback stands in for the public hosts of the pictures.
    void SetUp() override { qputenv("OV_ALLOW_LOOPBACK_HTTP", "1"); }
    // Harmless when the test has already removed the variable itself. Left set, it would reach
    // later tests in the same process.
    void TearDown() override { qunsetenv("OV_ALLOW_LOOPBACK_HTTP"); }

    QTemporaryDir dir;
    RawHttpServer server;
    // Each call names the same folder, so a second cache built in a test finds what the first one
    // left. Tests change the copy they get to set their own limits.
    ImageCacheSettings settings() const {
        ImageCacheSettings s;
        s.directory = dir.filePath("images");
        s.timeout = std::chrono::milliseconds(5000);
        return s;
    }
    // waitFor runs a nested event loop until the task ends, so events are still handled while the
    // test reads as plain sequential code.
    QImage fetch(OVImageCache &cache, const QString &url) { return QCoro::waitFor(cache.image(QUrl(url))); }
    bool contains(const OVImageCache &cache, const QString &url) { return QCoro::waitFor(cache.contains(QUrl(url))); }
    qint64 totalBytes(const OVImageCache &cache) { return QCoro::waitFor(cache.totalBytes()); }
};

// The index as stored on disk, read with a connection of the test's own.
struct StoredIndex {
    // Qt keeps its connections in one process-wide table by name, and adding a name again replaces
    // the old connection. The counter keeps names apart: the first object gets "stored_index_1",
    // the next "stored_index_2".
    explicit StoredIndex(const QString &path) : name("stored_index_" + QString::number(++count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
    }
    ~StoredIndex() {
        // The handle is a temporary that ends with this statement, because removeDatabase wants no
        // handle or query left in use. Queries must go first too, which declaring them after the
        // StoredIndex ensures.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name); }
    // key -> last use
    QHash<QString, qint64> lastUses() const {
        QHash<QString, qint64> uses;
        QSqlQuery query(db());
        query.exec("SELECT key, last_used FROM images");
        while (query.next()) uses.insert(query.value(0).toString(), query.value(1).toLongLong());
        return uses;
    }
    QString name;
    static inline int count = 0;
};

}  // namespace

TEST_F(CacheFixture, KeepsAnImageUnderTheHashOfItsAddressAndServesItAgain) {
    server.reply = RawHttpServer::response(200, png(20), "image/png");
    OVImageCache cache(settings());
    // The quote and the SQL text in the address have to travel as plain data, through the request
    // as well as the index.
    const QString url = server.baseUrl() + "a.png?x=1&name=%27;DROP TABLE images;--";
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    // Two fetches but one request: the second was served from the store.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(contains(cache, url));

    const QString file = QDir(cache.directory()).filePath(OVImageCache::keyOf(QUrl(url)));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(OVImageCache::keyOf(QUrl(url)).size(), 64);
    // The mask leaves only the bits that must be clear. Mode 0600 gives 0 and passes, while 0640
    // keeps the group bit and fails. The two checks below ask only about other users.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(cache.directory()).permissions() & (QFile::ExeOther | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(cache.directory() + "/index.sqlite").permissions() & QFile::ReadOther, 0);

    // A second cache over the same folder finds the index.
    OVImageCache again(settings());
    // The first cache is still alive here, so two caches have the same index in use at once.
    EXPECT_FALSE(fetch(again, url).isNull());
    EXPECT_EQ(server.requests.size(), 1);

    // A lost file is fetched again.
    QFile::remove(file);
    EXPECT_FALSE(fetch(again, url).isNull());
    EXPECT_EQ(server.requests.size(), 2);
}

// A cache that cannot keep anything (its folder cannot be made, as on a full disk) still serves
// every picture, fetched each time.
TEST_F(CacheFixture, WithoutAPlaceToKeepThemPicturesAreStillServed) {
    server.reply = RawHttpServer::response(200, png(20), "image/png");
    // A plain file takes the name that the path needs as a folder, so creating "blocker/images"
    // fails for any user, even one whom permissions would not stop.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ImageCacheSettings s = settings();
    s.directory = dir.filePath("blocker/images");
    OVImageCache cache(s);
    const QString url = server.baseUrl() + "welcome.png";
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(contains(cache, url));
    EXPECT_TRUE(fetch(cache, "file:///etc/passwd").isNull()) << "still only web pictures";
}

// Every picture comes this way, and none from this machine or a local network, in any form of
// their addresses.
TEST_F(CacheFixture, FetchesNothingFromThisMachineOrALocalNetwork) {
    // Takes back what SetUp allowed, before the cache is built and before the first fetch.
    qunsetenv("OV_ALLOW_LOOPBACK_HTTP");
    server.reply = RawHttpServer::response(200, png(8), "image/png");
    ImageCacheSettings quick = settings();
    quick.timeout = std::chrono::milliseconds(500);
    OVImageCache cache(quick);
    // The port is the one the test server listens on, so a loopback address let through could show
    // up in its requests.
    const QString port = QString::number(QUrl(server.baseUrl()).port());
    for (const QString &host : {QString("127.0.0.1"), QString("localhost"), QString("[::ffff:127.0.0.1]"), QString("[::1]"),
                                QString("[::ffff:0:127.0.0.1]"), QString("169.254.169.254"), QString("10.0.0.1"),
                                QString("[100::1]"), QString("[3fff::1]"), QString("[fd00::1]")}) {
        EXPECT_TRUE(fetch(cache, "http://" + host + ":" + port + "/a.png").isNull()) << host.toStdString();
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(CacheFixture, RefusesWhatIsNotAWebImage) {
    OVImageCache cache(settings());
    // None has an http or https scheme; the last two have no scheme at all.
    for (const QString &url : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x.png"), QString("data:,x"),
                               QString("/relative.png"), QString()}) {
        EXPECT_TRUE(fetch(cache, url).isNull()) << url.toStdString();
    }
    server.reply = RawHttpServer::response(200, "<html>not an image</html>", "text/html");
    EXPECT_TRUE(fetch(cache, server.baseUrl() + "page").isNull());
    // The body is a valid PNG, so the status alone has to make the cache refuse it.
    server.reply = RawHttpServer::response(404, png(8), "image/png");
    EXPECT_TRUE(fetch(cache, server.baseUrl() + "missing.png").isNull());
    EXPECT_EQ(totalBytes(cache), 0);
    // The index itself is created even though nothing was kept; a leftover partial download would
    // show up here.
    EXPECT_EQ(QDir(cache.directory()).entryList(QDir::Files), QStringList{"index.sqlite"});
}

TEST_F(CacheFixture, AbandonsImagesOverTheCapAndEvictsTheLeastRecentlyUsed) {
    const QByteArray image = png(40);
    server.reply = RawHttpServer::response(200, image, "image/png");
    ImageCacheSettings s = settings();
    // One byte under the picture's size, so it just fails to fit. Further down the cap equals the
    // size and the picture is kept: the limit is inclusive.
    s.maxImageBytes = image.size() - 1;
    {
        OVImageCache small(s);
        EXPECT_TRUE(fetch(small, server.baseUrl() + "big.png").isNull());
        EXPECT_EQ(totalBytes(small), 0);
    }

    s.maxImageBytes = image.size();
    // Room for exactly two pictures. The third brings the total to three sizes, so one has to go,
    // and the order of use a, b, a, c makes that b.
    s.maxTotalBytes = 2 * image.size();
    OVImageCache cache(s);
    const QString a = server.baseUrl() + "a.png", b = server.baseUrl() + "b.png", c = server.baseUrl() + "c.png";
    fetch(cache, a);
    fetch(cache, b);
    fetch(cache, a);  // a is now used more recently than b
    fetch(cache, c);
    EXPECT_TRUE(contains(cache, a));
    EXPECT_FALSE(contains(cache, b));
    EXPECT_TRUE(contains(cache, c));
    EXPECT_EQ(totalBytes(cache), 2 * image.size());
    // Eviction removes the file as well as the row.
    EXPECT_FALSE(QFileInfo::exists(QDir(cache.directory()).filePath(OVImageCache::keyOf(QUrl(b)))));
}

TEST_F(CacheFixture, RedirectsStayOnTheHostAndNoCookieIsKept) {
    RawHttpServer other;
    other.reply = RawHttpServer::response(200, png(8), "image/png");
    OVImageCache cache(settings());
    // The same server by another name counts as another host.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(host.toStdString());
        // Whichever of the two names the first server goes by, the port in the redirect is another
        // server's.
        server.reply = "HTTP/1.1 302 X\r\nLocation: http://" + host.toUtf8() + ":" + QByteArray::number(other.port()) +
                       "/b.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        EXPECT_TRUE(fetch(cache, server.baseUrl() + "moved-" + host + ".png").isNull());
    }
    EXPECT_TRUE(other.requests.isEmpty());

    server.reply = "HTTP/1.1 200 X\r\nContent-Type: image/png\r\nSet-Cookie: track=1; Path=/\r\nContent-Length: " +
                   QByteArray::number(png(8).size()) + "\r\nConnection: close\r\n\r\n" + png(8);
    EXPECT_FALSE(fetch(cache, server.baseUrl() + "first.png").isNull());
    // A new address, so the cache has to send a request after receiving the cookie instead of
    // answering from the store.
    EXPECT_FALSE(fetch(cache, server.baseUrl() + "second.png").isNull());
    // Stops the test before last() could be called on an empty list.
    ASSERT_GE(server.requests.size(), 2);
    EXPECT_FALSE(RawHttpServer::hasHeader(server.requests.last(), "Cookie"));
}

TEST_F(CacheFixture, ReadsAnIndexWrittenEarlierAndWritesItInTheSameForm) {
    // An image kept by an earlier run: its file and its row, as the cache writes them.
    const QString url = server.baseUrl() + "kept.png";
    const QString key = OVImageCache::keyOf(QUrl(url));
    const QString folder = dir.filePath("images");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + "/" + key);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(12));
    }
    {
        // The inner block closes this connection before the cache opens the same index.
        StoredIndex stored(folder + "/index.sqlite");
        QSqlQuery query(stored.db());
        ASSERT_TRUE(query.exec("CREATE TABLE images (key TEXT PRIMARY KEY, url TEXT NOT NULL, "
                               "bytes INTEGER NOT NULL, last_used INTEGER NOT NULL)"));
        query.prepare("INSERT INTO images (key, url, bytes, last_used) VALUES (?, ?, ?, ?)");
        query.addBindValue(key);
        query.addBindValue(url);
        query.addBindValue(qint64(png(12).size()));
        // If 5 stayed in the row, the ordered read at the end would list this image first. It is
        // expected second, which takes a newly written time.
        query.addBindValue(qint64(5));
        ASSERT_TRUE(query.exec());
    }

    // The sizes tell the sources apart: the server now gives 9 by 9, so a 12 by 12 picture can
    // only be the one on disk.
    server.reply = RawHttpServer::response(200, png(9), "image/png");
    const QString fetched = server.baseUrl() + "fetched.png";
    {
        OVImageCache cache(settings());
        EXPECT_EQ(fetch(cache, fetched).size(), QSize(9, 9));
        EXPECT_EQ(fetch(cache, url).size(), QSize(12, 12));
        EXPECT_EQ(server.requests.size(), 1);
        EXPECT_EQ(totalBytes(cache), png(12).size() + png(9).size());
    }
    // The next cache's steps come after the last one's: once it answers, the last one closed.
    OVImageCache next(settings());
    EXPECT_EQ(totalBytes(next), 0);  // not opened yet

    StoredIndex stored(folder + "/index.sqlite");
    QSqlQuery row(stored.db());
    ASSERT_TRUE(row.exec("SELECT key, url, bytes, last_used FROM images ORDER BY last_used"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), OVImageCache::keyOf(QUrl(fetched)));
    EXPECT_EQ(row.value(1).toString(), fetched);
    EXPECT_EQ(row.value(2).toLongLong(), png(9).size());
    const qint64 storedAt = row.value(3).toLongLong();
    ASSERT_TRUE(row.next());
    // Its use was written: later than the image fetched before it.
    EXPECT_EQ(row.value(0).toString(), key);
    // Strictly later, so two uses close together must still get different times, or their order
    // would be lost.
    EXPECT_GT(row.value(3).toLongLong(), storedAt);
    EXPECT_FALSE(row.next());
}

TEST_F(CacheFixture, KeepsTheIndexOffTheCallersThread) {
    server.reply = RawHttpServer::response(200, png(8), "image/png");
    OVImageCache cache(settings());
    // Taken after the cache is built, so the one new name expected below has to appear with the
    // first fetch.
    const QStringList before = QSqlDatabase::connectionNames();
    EXPECT_FALSE(fetch(cache, server.baseUrl() + "a.png").isNull());
    QStringList made = QSqlDatabase::connectionNames();
    for (const QString &name : before) made.removeAll(name);
    ASSERT_EQ(made.size(), 1);
    // A connection of another thread is refused here.
    EXPECT_FALSE(QSqlDatabase::database(made.first(), false).isValid());
}

TEST_F(CacheFixture, UsesAskedForBeforeTheCacheWentAreWrittenAndItsLookUpsEndEmpty) {
    const QByteArray image = png(30);
    server.reply = RawHttpServer::response(200, image, "image/png");
    ImageCacheSettings s = settings();
    s.maxTotalBytes = 2 * image.size();
    const QString a = server.baseUrl() + "a.png", b = server.baseUrl() + "b.png", c = server.baseUrl() + "c.png";
    {
        auto cache = std::make_unique<OVImageCache>(s);
        fetch(*cache, a);
        fetch(*cache, b);
        // A burst of uses, a last of them, and the cache goes. A use whose look-up the cache
        // thread finished before it was awaited has its answer at once; every other ends empty.
        std::vector<QCoro::Task<QImage>> asked;
        // Even turns ask for a and odd ones for b, so the burst ends on b at i = 19. Only the
        // extra use of a that follows makes a the latest.
        for (int i = 0; i < 20; ++i) asked.push_back(cache->image(QUrl(i % 2 ? b : a)));
        asked.push_back(cache->image(QUrl(a)));
        std::vector<bool> answered;
        // Noted before the cache goes, since afterwards each task is finished and the two cases
        // look alike.
        for (const auto &task : asked) answered.push_back(task.isReady());
        cache.reset();
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(QCoro::waitFor(asked[i]).isNull(), !answered[i]) << "use " << i;
    }
    // Only the first two fetches reached the server; none of the 21 later uses did.
    EXPECT_EQ(server.requests.size(), 2);

    // a was used last: c takes b's place.
    OVImageCache cache(s);
    fetch(cache, c);
    EXPECT_TRUE(contains(cache, a));
    EXPECT_FALSE(contains(cache, b));
    EXPECT_TRUE(contains(cache, c));
    EXPECT_EQ(server.requests.size(), 3);
}
