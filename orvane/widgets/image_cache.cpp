#include "orvane/widgets/image_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <memory>
#include <optional>

#include "engine/reply_finished.h"

namespace ov {

namespace {
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
}  // namespace

OVImageCache &OVImageCache::shared() {
    static OVImageCache *cache = new OVImageCache;  // lives to the end of the process
    return *cache;
}

OVImageCache::OVImageCache(ImageCacheSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)) {
    directory_ = settings_.directory.isEmpty()
                     ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images")
                     : settings_.directory;
    connection_ = QStringLiteral("ov_image_cache_%1").arg(quintptr(this));
}

OVImageCache::~OVImageCache() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString OVImageCache::keyOf(const QUrl &url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QImage> OVImageCache::image(QUrl url) {
    if (!isWebAddress(url) || !openIndex()) co_return QImage();
    const QString key = keyOf(url);
    QImage cached = readCached(key);
    if (!cached.isNull()) co_return cached;

    QPointer<OVImageCache> self(this);
    const QByteArray data = co_await download(url);
    if (!self || data.isEmpty()) co_return QImage();
    QImage image = QImage::fromData(data);
    if (image.isNull()) co_return QImage();
    if (store(url, key, data)) evict();
    co_return image;
}

bool OVImageCache::contains(const QUrl &url) const {
    if (!indexOpen_) return false;
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(QStringLiteral("SELECT 1 FROM images WHERE key = ?"));
    query.addBindValue(keyOf(url));
    return query.exec() && query.next();
}

qint64 OVImageCache::totalBytes() const {
    if (!indexOpen_) return 0;
    QSqlQuery query(QSqlDatabase::database(connection_));
    if (!query.exec(QStringLiteral("SELECT COALESCE(SUM(bytes), 0) FROM images")) || !query.next()) return 0;
    return query.value(0).toLongLong();
}

bool OVImageCache::openIndex() {
    if (indexOpen_) return true;
    if (!QDir().mkpath(directory_)) return false;
    QFile::setPermissions(directory_, kOwnerFolder);
    const QString path = directory_ + QStringLiteral("/index.sqlite");
    if (!QFile::exists(path)) {
        // Created by us, for the user alone, before SQLite opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
    }
    QFile::setPermissions(path, kOwnerOnly);
    QSqlDatabase db = QSqlDatabase::contains(connection_) ? QSqlDatabase::database(connection_, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS images ("
                                   "key TEXT PRIMARY KEY, url TEXT NOT NULL, bytes INTEGER NOT NULL, "
                                   "last_used INTEGER NOT NULL)"))) {
        return false;
    }
    if (query.exec(QStringLiteral("SELECT COALESCE(MAX(last_used), 0) FROM images")) && query.next()) {
        lastStamp_ = query.value(0).toLongLong();
    }
    indexOpen_ = true;
    return true;
}

QImage OVImageCache::readCached(const QString &key) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM images WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next()) return {};
    QImage image(QDir(directory_).filePath(key));
    QSqlQuery touch(db);
    if (image.isNull()) {
        // The file went missing or was damaged: forget it and fetch again.
        touch.prepare(QStringLiteral("DELETE FROM images WHERE key = ?"));
        touch.addBindValue(key);
        touch.exec();
        QFile::remove(QDir(directory_).filePath(key));
        return {};
    }
    touch.prepare(QStringLiteral("UPDATE images SET last_used = ? WHERE key = ?"));
    touch.addBindValue(nextStamp());
    touch.addBindValue(key);
    touch.exec();
    return image;
}

QCoro::Task<QByteArray> OVImageCache::download(QUrl url) {
    QPointer<OVImageCache> self(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(settings_.timeout.count()));
    engine::SameHostNetwork::Hop hop{request, "GET", std::nullopt};
    const qint64 cap = settings_.maxImageBytes;
    for (int hops = 0; hops <= engine::SameHostNetwork::kMaxHops; ++hops) {
        QNetworkReply *reply = network_.send(hop);
        auto tooLarge = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, tooLarge](qint64 received, qint64 total) {
            if (received > cap || total > cap) {
                *tooLarge = true;
                reply->abort();
            }
        });
        // Its replies go with it.
        if (!co_await engine::ReplyFinished(reply) || !self) co_return QByteArray();
        reply->deleteLater();
        if (std::optional<engine::SameHostNetwork::Hop> next = engine::SameHostNetwork::nextHop(reply, hop)) {
            hop = std::move(*next);
            continue;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
            !isWebAddress(reply->url())) {
            co_return QByteArray();
        }
        QByteArray data = reply->readAll();
        if (data.size() > cap) co_return QByteArray();
        co_return data;
    }
    co_return QByteArray();  // a redirect loop
}

bool OVImageCache::store(const QUrl &url, const QString &key, const QByteArray &data) {
    QSaveFile file(QDir(directory_).filePath(key));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(kOwnerOnly);
    if (file.write(data) != data.size() || !file.commit()) return false;
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO images (key, url, bytes, last_used) VALUES (?, ?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(url.toString(QUrl::FullyEncoded));
    query.addBindValue(qint64(data.size()));
    query.addBindValue(nextStamp());
    return query.exec();
}

void OVImageCache::evict() {
    qint64 total = totalBytes();
    if (total <= settings_.maxTotalBytes) return;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery oldest(db);
    if (!oldest.exec(QStringLiteral("SELECT key, bytes FROM images ORDER BY last_used ASC"))) return;
    QStringList gone;
    while (total > settings_.maxTotalBytes && oldest.next()) {
        gone << oldest.value(0).toString();
        total -= oldest.value(1).toLongLong();
    }
    oldest.finish();
    for (const QString &key : gone) {
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM images WHERE key = ?"));
        remove.addBindValue(key);
        remove.exec();
        QFile::remove(QDir(directory_).filePath(key));
    }
}

qint64 OVImageCache::nextStamp() {
    lastStamp_ = std::max(lastStamp_ + 1, QDateTime::currentMSecsSinceEpoch());
    return lastStamp_;
}

}  // namespace ov

#include "moc_image_cache.cpp"
