#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

#include "engine/same_host_network.h"

namespace ov {

// Where the image cache keeps its files and how much it takes.
struct ImageCacheSettings {
    // Empty: "images" in the application's cache folder.
    QString directory;
    qint64 maxImageBytes = 8 * 1024 * 1024;
    qint64 maxTotalBytes = 64 * 1024 * 1024;
    std::chrono::milliseconds timeout{30000};
};

// Network images kept on disk. Each image is a file named by the SHA-256 of its address, in a
// folder of the user's alone; an SQLite index (bound parameters only) records address, size and
// last use, and the least recently used images go when the total passes its cap. Only http and
// https addresses are fetched, redirects only to the same host and without cookies; a body larger
// than the per-image cap is abandoned. UI thread only.
class OVImageCache : public QObject {
    Q_OBJECT

public:
    static OVImageCache &shared();

    explicit OVImageCache(ImageCacheSettings settings = {}, QObject *parent = nullptr);
    ~OVImageCache() override;

    // The image at `url`, from disk when cached, else downloaded and kept. A null image for an
    // address that is not http or https, a failed or too large download, or data that is not
    // an image.
    QCoro::Task<QImage> image(QUrl url);

    // The file name an address is kept under.
    static QString keyOf(const QUrl &url);
    bool contains(const QUrl &url) const;
    qint64 totalBytes() const;
    const QString &directory() const { return directory_; }

private:
    bool openIndex();
    QImage readCached(const QString &key);
    QCoro::Task<QByteArray> download(QUrl url);
    bool store(const QUrl &url, const QString &key, const QByteArray &data);
    void evict();
    qint64 nextStamp();

    ImageCacheSettings settings_;
    QString directory_;
    QString connection_;
    bool indexOpen_ = false;
    qint64 lastStamp_ = 0;
    engine::SameHostNetwork network_;
};

}  // namespace ov
