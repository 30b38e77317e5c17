#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace ov {

// What a page says about itself in its "og:" tags (the <title> when it has no "og:title").
struct LinkPreviewData {
    QString title;
    QString description;
    QUrl image;  // http or https only; empty when none
};

struct LinkPreviewSettings {
    QString directory;  // empty: "link_previews" in the application's cache folder
    qint64 maxPageBytes = 1024 * 1024;
    std::chrono::milliseconds timeout{10000};
    int maxRedirects = 5;
    std::chrono::milliseconds maxAge = std::chrono::days(7);
};

// Previews of web pages named by service content. Only http and https pages on public hosts
// (PublicHost) are read, at most 1 MiB of HTML within 10 s, at most 5 redirects and each only to
// another such page. Previews are kept 7 days in an SQLite index
// (bound parameters only). UI thread only.
class LinkPreviewFetcher : public QObject {
    Q_OBJECT

public:
    static LinkPreviewFetcher &shared();
    explicit LinkPreviewFetcher(LinkPreviewSettings settings = {}, QObject *parent = nullptr);
    ~LinkPreviewFetcher() override;

    // The page's preview, from the index while fresh, else fetched; none when the page cannot
    // be read or says nothing about itself.
    QCoro::Task<std::optional<LinkPreviewData>> preview(QUrl url);

    // The preview that `html`, read from `page`, gives; none without a title or an image.
    static std::optional<LinkPreviewData> parse(const QByteArray &html, const QUrl &page);
    static bool isWebAddress(const QUrl &url);

    // Pages read from the network so far (tests).
    int fetches() const { return fetches_; }

private:
    QCoro::Task<std::optional<LinkPreviewData>> fetch(QUrl url);
    bool openIndex();
    std::optional<LinkPreviewData> cached(const QUrl &url);
    void store(const QUrl &url, const LinkPreviewData &data);

    LinkPreviewSettings settings_;
    QString directory_;
    QString connection_;
    bool indexOpen_ = false;
    int fetches_ = 0;
    QNetworkAccessManager network_;
};

}  // namespace ov
