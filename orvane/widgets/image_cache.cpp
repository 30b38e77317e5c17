#include "orvane/widgets/image_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <optional>

#include "engine/clock.h"
#include "engine/reply_finished.h"
#include "engine/threads.h"
#include "orvane/widgets/public_host.h"

namespace ov {

namespace {
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// One thread for every cache's disk work, kept for the life of the application: an SQLite
// connection belongs to the thread that opened it, and one thread runs the steps in order.
QThreadPool &imageCacheThread() {
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        // At the user's priority: a page waits for the pictures it reads.
        made->start([] { engine::nameCurrentThread("ov-images"); });
        return made;
    }();
    return *pool;
}

template <typename Step>
auto onImageCacheThread(Step step) {
    return QtConcurrent::run(&imageCacheThread(), std::move(step));
}

// The time a use is stamped with, read on the UI thread.
qint64 now() { return Clock::shared().sinceEpoch().count(); }

}  // namespace

// The index and the files. Only ever used on the cache thread.
class OVImageCache::Index : public std::enable_shared_from_this<OVImageCache::Index> {
public:
    Index(QString directory, qint64 maxTotalBytes)
        : directory_(std::move(directory)),
          maxTotalBytes_(maxTotalBytes),
          connection_(QStringLiteral("ov_image_cache_%1").arg(++made_)) {}

    // The cached image of `key` (null when there is none) and its use at `now` noted; none without
    // an index.
    std::optional<QImage> lookUp(const QString &key, qint64 now) {
        if (!open()) return std::nullopt;
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT 1 FROM images WHERE key = ?"));
        query.addBindValue(key);
        if (!query.exec() || !query.next()) return QImage();
        const QString path = QDir(directory_).filePath(key);
        QImage image(path);
        if (image.isNull()) {
            // The file went missing or was damaged: forget it and fetch again.
            uses_.remove(key);
            QSqlQuery forget(db);
            forget.prepare(QStringLiteral("DELETE FROM images WHERE key = ?"));
            forget.addBindValue(key);
            forget.exec();
            QFile::remove(path);
            return QImage();
        }
        uses_.insert(key, nextStamp(now));
        if (!writeQueued_) {
            // Behind the look-ups asked for meanwhile: a burst of them is written at once.
            writeQueued_ = true;
            imageCacheThread().start([self = shared_from_this()] { self->writeUses(); });
        }
        return image;
    }

    // `data` decoded; when it is an image, kept and the oldest images evicted past the cap.
    QImage keep(const QUrl &url, const QString &key, const QByteArray &data, qint64 now) {
        QImage image = QImage::fromData(data);
        if (image.isNull() || !open()) return image;
        writeUses();
        if (store(url, key, data, now)) evict();
        return image;
    }

    bool contains(const QString &key) {
        if (!open_) return false;
        QSqlQuery query(QSqlDatabase::database(connection_, false));
        query.prepare(QStringLiteral("SELECT 1 FROM images WHERE key = ?"));
        query.addBindValue(key);
        return query.exec() && query.next();
    }

    qint64 totalBytes() {
        if (!open_) return 0;
        QSqlQuery query(QSqlDatabase::database(connection_, false));
        if (!query.exec(QStringLiteral("SELECT COALESCE(SUM(bytes), 0) FROM images")) || !query.next()) return 0;
        return query.value(0).toLongLong();
    }

    // The uses noted so far, in one transaction.
    void writeUses() {
        writeQueued_ = false;
        if (uses_.isEmpty() || !open_) return;
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.transaction();
        {
            QSqlQuery touch(db);
            touch.prepare(QStringLiteral("UPDATE images SET last_used = ? WHERE key = ?"));
            for (auto it = uses_.cbegin(); it != uses_.cend(); ++it) {
                touch.addBindValue(it.value());
                touch.addBindValue(it.key());
                touch.exec();
            }
        }
        db.commit();
        uses_.clear();
    }

    // The last step of a cache that went away.
    void close() {
        writeUses();
        closed_ = true;
        if (!QSqlDatabase::contains(connection_)) return;
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        open_ = false;
    }

private:
    bool open() {
        if (open_) return true;
        if (closed_ || !QDir().mkpath(directory_)) return false;
        QFile::setPermissions(directory_, kOwnerFolder);
        const QString path = directory_ + QStringLiteral("/index.sqlite");
        if (!QFile::exists(path)) {
            // Created by us, for the user alone, before SQLite opens it.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return false;
            file.close();
        }
        QFile::setPermissions(path, kOwnerOnly);
        QSqlDatabase db = QSqlDatabase::contains(connection_)
                              ? QSqlDatabase::database(connection_, false)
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
        open_ = true;
        return true;
    }

    bool store(const QUrl &url, const QString &key, const QByteArray &data, qint64 now) {
        QSaveFile file(QDir(directory_).filePath(key));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.setPermissions(kOwnerOnly);
        if (file.write(data) != data.size() || !file.commit()) return false;
        QSqlQuery query(QSqlDatabase::database(connection_, false));
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO images (key, url, bytes, last_used) VALUES (?, ?, ?, ?)"));
        query.addBindValue(key);
        query.addBindValue(url.toString(QUrl::FullyEncoded));
        query.addBindValue(qint64(data.size()));
        query.addBindValue(nextStamp(now));
        return query.exec();
    }

    void evict() {
        qint64 total = totalBytes();
        if (total <= maxTotalBytes_) return;
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery oldest(db);
        if (!oldest.exec(QStringLiteral("SELECT key, bytes FROM images ORDER BY last_used ASC"))) return;
        QStringList gone;
        while (total > maxTotalBytes_ && oldest.next()) {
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

    qint64 nextStamp(qint64 now) {
        lastStamp_ = std::max(lastStamp_ + 1, now);
        return lastStamp_;
    }

    static inline std::atomic<quint64> made_{0};

    const QString directory_;
    const qint64 maxTotalBytes_;
    const QString connection_;
    bool open_ = false;
    bool closed_ = false;
    qint64 lastStamp_ = 0;
    QHash<QString, qint64> uses_;  // noted, not yet written
    bool writeQueued_ = false;
};

OVImageCache &OVImageCache::shared() {
    static OVImageCache *cache = new OVImageCache;  // lives to the end of the process
    return *cache;
}

OVImageCache::OVImageCache(ImageCacheSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)) {
    directory_ = settings_.directory.isEmpty()
                     ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images")
                     : settings_.directory;
    index_ = std::make_shared<Index>(directory_, settings_.maxTotalBytes);
}

OVImageCache::~OVImageCache() {
    // After the steps already asked for; the index lives as long as they need it.
    imageCacheThread().start([index = std::move(index_)] { index->close(); });
}

QString OVImageCache::keyOf(const QUrl &url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QImage> OVImageCache::image(QUrl url) {
    if (!isWebAddress(url)) co_return QImage();
    QPointer<OVImageCache> self(this);
    const QString key = keyOf(url);
    QFuture<std::optional<QImage>> lookingUp =
        onImageCacheThread([index = index_, key, now = now()] { return index->lookUp(key, now); });
    const std::optional<QImage> cached = co_await lookingUp;
    if (!self) co_return QImage();
    if (cached && !cached->isNull()) co_return *cached;
    // Without an index (a full disk, a cache folder that cannot be made) the picture is still
    // shown, only not kept.
    // Every picture the service names comes this way: none from this machine or a local network.
    auto checking = PublicHost::check(url.host(), settings_.timeout);
    const bool allowed = co_await checking;
    if (!self || !allowed) co_return QImage();
    auto downloading = download(url);
    const QByteArray data = co_await downloading;
    if (!self || data.isEmpty()) co_return QImage();
    QFuture<QImage> keeping =
        onImageCacheThread([index = index_, url, key, data, now = now()] { return index->keep(url, key, data, now); });
    QImage image = co_await keeping;
    if (!self) co_return QImage();
    co_return image;
}

QCoro::Task<bool> OVImageCache::contains(QUrl url) const {
    QFuture<bool> asking = onImageCacheThread([index = index_, key = keyOf(url)] { return index->contains(key); });
    co_return co_await asking;
}

QCoro::Task<qint64> OVImageCache::totalBytes() const {
    QFuture<qint64> asking = onImageCacheThread([index = index_] { return index->totalBytes(); });
    co_return co_await asking;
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

}  // namespace ov

#include "moc_image_cache.cpp"
