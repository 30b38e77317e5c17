#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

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

// Network images kept on disk: the one way every picture from the network is fetched. Each image
// is a file named by the SHA-256 of its address, in a folder of the user's alone; an SQLite index
// (bound parameters only) records address, size and last use, and the least recently used images
// go when the total passes its cap. Only http and https addresses of public hosts (PublicHost)
// are fetched, redirects only to the same host and without cookies; a body larger than the
// per-image cap is abandoned.
//
// Called on the UI thread; the index, the files and the decoding are on a thread the caches
// share, one step at a time in the order asked. Uses are written in one transaction per burst.
// A cache that goes away finishes what it asked for there and writes the uses it noted.
class OVImageCache : public QObject {
    Q_OBJECT

public:
    static OVImageCache &shared();

    explicit OVImageCache(ImageCacheSettings settings = {}, QObject *parent = nullptr);
    ~OVImageCache() override;

    // The image at `url`, from disk when cached, else downloaded and kept. A null image for an
    // address that is not http or https or not on a public host, a failed or too large download,
    // or data that is not an image.
    QCoro::Task<QImage> image(QUrl url);

    // The file name an address is kept under.
    static QString keyOf(const QUrl &url);
    // What the index holds once this cache has opened it (false and 0 before).
    QCoro::Task<bool> contains(QUrl url) const;
    QCoro::Task<qint64> totalBytes() const;
    const QString &directory() const { return directory_; }

private:
    class Index;

    QCoro::Task<QByteArray> download(QUrl url);

    ImageCacheSettings settings_;
    QString directory_;
    std::shared_ptr<Index> index_;
    engine::SameHostNetwork network_;
};

}  // namespace ov
