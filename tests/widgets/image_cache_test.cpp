#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "orvane/widgets/image_cache.h"
#include "tests/host/raw_http_server.h"

using namespace ov;
using ov::test::RawHttpServer;

namespace {

QByteArray png(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // Noise keeps the file near its raw size, so sizes are predictable.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct CacheFixture : ::testing::Test {
    QTemporaryDir dir;
    RawHttpServer server;
    ImageCacheSettings settings() const {
        ImageCacheSettings s;
        s.directory = dir.filePath("images");
        s.timeout = std::chrono::milliseconds(5000);
        return s;
    }
    QImage fetch(OVImageCache &cache, const QString &url) { return QCoro::waitFor(cache.image(QUrl(url))); }
};

}  // namespace

TEST_F(CacheFixture, KeepsAnImageUnderTheHashOfItsAddressAndServesItAgain) {
    server.reply = RawHttpServer::response(200, png(20), "image/png");
    OVImageCache cache(settings());
    const QString url = server.baseUrl() + "a.png?x=1&name=%27;DROP TABLE images;--";
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    EXPECT_EQ(fetch(cache, url).size(), QSize(20, 20));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(cache.contains(QUrl(url)));

    const QString file = QDir(cache.directory()).filePath(OVImageCache::keyOf(QUrl(url)));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(OVImageCache::keyOf(QUrl(url)).size(), 64);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(cache.directory()).permissions() & (QFile::ExeOther | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(cache.directory() + "/index.sqlite").permissions() & QFile::ReadOther, 0);

    // A second cache over the same folder finds the index.
    OVImageCache again(settings());
    EXPECT_FALSE(fetch(again, url).isNull());
    EXPECT_EQ(server.requests.size(), 1);

    // A lost file is fetched again.
    QFile::remove(file);
    EXPECT_FALSE(fetch(again, url).isNull());
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(CacheFixture, RefusesWhatIsNotAWebImage) {
    OVImageCache cache(settings());
    for (const QString &url : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x.png"), QString("data:,x"),
                               QString("/relative.png"), QString()}) {
        EXPECT_TRUE(fetch(cache, url).isNull()) << url.toStdString();
    }
    server.reply = RawHttpServer::response(200, "<html>not an image</html>", "text/html");
    EXPECT_TRUE(fetch(cache, server.baseUrl() + "page").isNull());
    server.reply = RawHttpServer::response(404, png(8), "image/png");
    EXPECT_TRUE(fetch(cache, server.baseUrl() + "missing.png").isNull());
    EXPECT_EQ(cache.totalBytes(), 0);
    EXPECT_EQ(QDir(cache.directory()).entryList(QDir::Files), QStringList{"index.sqlite"});
}

TEST_F(CacheFixture, AbandonsImagesOverTheCapAndEvictsTheLeastRecentlyUsed) {
    const QByteArray image = png(40);
    server.reply = RawHttpServer::response(200, image, "image/png");
    ImageCacheSettings s = settings();
    s.maxImageBytes = image.size() - 1;
    {
        OVImageCache small(s);
        EXPECT_TRUE(fetch(small, server.baseUrl() + "big.png").isNull());
        EXPECT_EQ(small.totalBytes(), 0);
    }

    s.maxImageBytes = image.size();
    s.maxTotalBytes = 2 * image.size();
    OVImageCache cache(s);
    const QString a = server.baseUrl() + "a.png", b = server.baseUrl() + "b.png", c = server.baseUrl() + "c.png";
    fetch(cache, a);
    fetch(cache, b);
    fetch(cache, a);  // a is now used more recently than b
    fetch(cache, c);
    EXPECT_TRUE(cache.contains(QUrl(a)));
    EXPECT_FALSE(cache.contains(QUrl(b)));
    EXPECT_TRUE(cache.contains(QUrl(c)));
    EXPECT_EQ(cache.totalBytes(), 2 * image.size());
    EXPECT_FALSE(QFileInfo::exists(QDir(cache.directory()).filePath(OVImageCache::keyOf(QUrl(b)))));
}

TEST_F(CacheFixture, RedirectsStayOnTheHostAndNoCookieIsKept) {
    RawHttpServer other;
    other.reply = RawHttpServer::response(200, png(8), "image/png");
    OVImageCache cache(settings());
    // The same server by another name counts as another host.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(host.toStdString());
        server.reply = "HTTP/1.1 302 X\r\nLocation: http://" + host.toUtf8() + ":" + QByteArray::number(other.port()) +
                       "/b.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        EXPECT_TRUE(fetch(cache, server.baseUrl() + "moved-" + host + ".png").isNull());
    }
    EXPECT_TRUE(other.requests.isEmpty());

    server.reply = "HTTP/1.1 200 X\r\nContent-Type: image/png\r\nSet-Cookie: track=1; Path=/\r\nContent-Length: " +
                   QByteArray::number(png(8).size()) + "\r\nConnection: close\r\n\r\n" + png(8);
    EXPECT_FALSE(fetch(cache, server.baseUrl() + "first.png").isNull());
    EXPECT_FALSE(fetch(cache, server.baseUrl() + "second.png").isNull());
    ASSERT_GE(server.requests.size(), 2);
    EXPECT_FALSE(RawHttpServer::hasHeader(server.requests.last(), "Cookie"));
}
