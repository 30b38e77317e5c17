/*
 * Turns a page address into a title, description and picture address, going to the network only
 * when the SQLite index has no fresh row for it. preview() asks cached() first, then fetch(),
 * which follows redirects by hand and passes the HTML to parse(); a result goes through store() on
 * its way back. Both index methods call openIndex() first, so the database is opened on first use.
 * The coroutines hold a QPointer to the fetcher and check it after a wait, because the fetcher can
 * be destroyed while they are suspended.
 */
#include "orvane/widgets/link_preview.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextDocumentFragment>


#include "engine/clock.h"
#include "engine/reply_finished.h"
#include "orvane/widgets/public_host.h"

namespace ov {

namespace {

constexpr auto kPreviewOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// A folder needs the execute bit before its owner can open the files in it.
constexpr auto kPreviewOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Reading the text as HTML also drops tags, and simplified() folds runs of white space: "Salt
// &amp;  Pepper" becomes "Salt & Pepper".
QString decodeEntities(const QString &text) {
    return QTextDocumentFragment::fromHtml(text).toPlainText().simplified();
}

// The value of `name` among a tag's attributes; empty when absent.
QString attribute(const QString &tag, const QString &name) {
    // Group 2 holds a double-quoted value and group 3 a single-quoted one; an unquoted value does
    // not match. `name` goes into the pattern unescaped, so it must be a plain word.
    const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)')").arg(name),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch()) return {};
    return match.captured(2).isNull() ? match.captured(3) : match.captured(2);
}

}  // namespace

LinkPreviewFetcher &LinkPreviewFetcher::shared() {
    static LinkPreviewFetcher *fetcher = new LinkPreviewFetcher;  // lives to the end of the process
    return *fetcher;
}

LinkPreviewFetcher::LinkPreviewFetcher(LinkPreviewSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)) {
    directory_ = settings_.directory.isEmpty()
                     ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/link_previews")
                     : settings_.directory;
    // Connection names are shared by the whole process. The object's address in the name gives
    // each living fetcher a connection of its own.
    connection_ = QStringLiteral("ov_link_previews_%1").arg(quintptr(this));
    // Redirects then come back as ordinary replies, which lets fetch() check the next host before
    // anything is requested from it.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

LinkPreviewFetcher::~LinkPreviewFetcher() {
    if (QSqlDatabase::contains(connection_)) {
        // `false` keeps Qt from opening the connection just to close it. The temporary handle is
        // gone by the end of this statement, as removeDatabase() needs.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool LinkPreviewFetcher::isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewFetcher::preview(QUrl url) {
    if (!isWebAddress(url)) co_return std::nullopt;
    // An index that cannot be opened looks the same as a missing row, so the page is still
    // fetched.
    if (auto fresh = cached(url)) co_return fresh;
    QPointer<LinkPreviewFetcher> self(this);
    std::optional<LinkPreviewData> data = co_await fetch(url);
    if (!self) co_return std::nullopt;
    // Only successes are stored, so a page that failed is tried again on the next call. The key is
    // the address asked for, not the one a redirect led to, since fetch() changes its own copy.
    if (data) store(url, *data);
    co_return data;
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewFetcher::fetch(QUrl url) {
    QPointer<LinkPreviewFetcher> self(this);
    // One time limit is shared by the hops: when 4 s of 10 s are used up, the next request gets a
    // transfer timeout of 6000 ms.
    const std::chrono::milliseconds deadline = Clock::shared().monotonic() + settings_.timeout;
    // The first request is not a redirect, hence `<=`: with maxRedirects at 5 there can be six
    // requests.
    for (int hop = 0; hop <= settings_.maxRedirects; ++hop) {
        // Checked on each hop, since a redirect may name another scheme or an address without a
        // host.
        if (!isWebAddress(url)) co_return std::nullopt;
        auto checking = PublicHost::check(url.host(), settings_.timeout);
        const bool allowed = co_await checking;
        const std::chrono::milliseconds left = deadline - Clock::shared().monotonic();
        // `self` must be tested before network_ and fetches_ are touched; the deadline and the
        // time left are locals of the coroutine.
        if (!self || !allowed || left <= std::chrono::milliseconds::zero()) co_return std::nullopt;
        ++fetches_;
        QNetworkRequest request(url);
        request.setTransferTimeout(int(left.count()));
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 (X11; Linux x86_64)"));
        QNetworkReply *reply = network_.get(request);
        const qint64 cap = settings_.maxPageBytes;
        // Shared between the coroutine and the lambda, which lives as long as the reply. It marks
        // an abort for size.
        auto tooLarge = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, tooLarge](qint64 received, qint64 total) {
            // `total` is -1 while the length is unknown, so the bytes received are compared too. A
            // declared length over the cap ends the transfer early.
            if (received > cap || total > cap) {
                *tooLarge = true;
                reply->abort();
            }
        });
        // Its replies go with it.
        if (!co_await engine::ReplyFinished(reply)) co_return std::nullopt;
        // Deletion waits for the event loop, and nothing below suspends before this hop's last use
        // of the reply, so it can still be read.
        reply->deleteLater();
        if (!self || *tooLarge) co_return std::nullopt;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (target.isEmpty()) co_return std::nullopt;
            // The target may be relative: "../c" on a page at /a/b gives /c on the same host.
            url = url.resolved(target);
            continue;
        }
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) co_return std::nullopt;
        // One byte more than the cap is asked for, so that a body over the limit shows as cap + 1
        // instead of passing as a cut page.
        const QByteArray html = reply->read(cap + 1);
        if (html.size() > cap) co_return std::nullopt;
        // `url` is by now the address of the last hop, the right base for relative picture
        // addresses.
        co_return parse(html, url);
    }
    co_return std::nullopt;
}

// Tags are taken in page order and a later title or description replaces an earlier one. A picture
// is replaced only by another http or https address.
std::optional<LinkPreviewData> LinkPreviewFetcher::parse(const QByteArray &html, const QUrl &page) {
    // Only the head matters; a page without one is read up to its body.
    qsizetype end = html.indexOf("</head");
    if (end < 0) end = html.indexOf("<body");
    const QString head = QString::fromUtf8(end < 0 ? html : html.left(end));
    LinkPreviewData data;
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = metaTag.globalMatch(head); it.hasNext();) {
        const QString tag = it.next().captured(0);
        QString key = attribute(tag, QStringLiteral("property"));
        // Some pages put the og: key in "name" instead of "property".
        if (key.isEmpty()) key = attribute(tag, QStringLiteral("name"));
        const QString content = attribute(tag, QStringLiteral("content"));
        if (key.compare(QLatin1String("og:title"), Qt::CaseInsensitive) == 0) {
            data.title = decodeEntities(content);
        } else if (key.compare(QLatin1String("og:description"), Qt::CaseInsensitive) == 0) {
            data.description = decodeEntities(content);
        } else if (key.compare(QLatin1String("og:image"), Qt::CaseInsensitive) == 0) {
            const QUrl image = page.resolved(QUrl(decodeEntities(content)));
            if (isWebAddress(image)) data.image = image;
        }
    }
    if (data.title.isEmpty()) {
        static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"), QRegularExpression::CaseInsensitiveOption);
        // Without a match captured(1) is null, and the title stays empty.
        data.title = decodeEntities(title.match(head).captured(1));
    }
    // A title or a picture alone is enough; a description alone is not.
    if (data.title.isEmpty() && data.image.isEmpty()) return std::nullopt;
    return data;
}

// Only success is remembered in indexOpen_, so after a failure the next call goes through all the
// steps again.
bool LinkPreviewFetcher::openIndex() {
    if (indexOpen_) return true;
    if (!QDir().mkpath(directory_)) return false;
    QFile::setPermissions(directory_, kPreviewOwnerFolder);
    const QString path = directory_ + QStringLiteral("/index.sqlite");
    // The file is created empty here so that its permissions are narrowed before SQLite writes any
    // row. SQLite takes an empty file for a new database.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
    }
    QFile::setPermissions(path, kPreviewOwnerOnly);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) return false;
    QSqlQuery query(db);
    indexOpen_ = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS previews (url TEXT PRIMARY KEY, title TEXT, "
                                           "description TEXT, image TEXT, fetched INTEGER NOT NULL)"));
    return indexOpen_;
}

std::optional<LinkPreviewData> LinkPreviewFetcher::cached(const QUrl &url) {
    if (!openIndex()) return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(connection_));
    // With maxAge at 7 days, a row fetched 8 days ago fails `fetched > ?` and counts as missing.
    // It stays in the table until store() replaces it.
    query.prepare(QStringLiteral("SELECT title, description, image FROM previews WHERE url = ? AND fetched > ?"));
    query.addBindValue(url.toString(QUrl::FullyEncoded));
    query.addBindValue(qint64((Clock::shared().sinceEpoch() - settings_.maxAge).count()));
    if (!query.exec() || !query.next()) return std::nullopt;
    return LinkPreviewData{query.value(0).toString(), query.value(1).toString(), QUrl(query.value(2).toString())};
}

void LinkPreviewFetcher::store(const QUrl &url, const LinkPreviewData &data) {
    if (!openIndex()) return;
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO previews (url, title, description, image, fetched) VALUES (?, ?, ?, ?, ?)"));
    // The same encoding as in cached(); a different spelling of the address would never be found
    // again.
    query.addBindValue(url.toString(QUrl::FullyEncoded));
    query.addBindValue(data.title);
    query.addBindValue(data.description);
    query.addBindValue(data.image.toString(QUrl::FullyEncoded));
    query.addBindValue(qint64(Clock::shared().sinceEpoch().count()));
    // The result is not checked: a failed write only means that the page is fetched again next
    // time.
    query.exec();
}

}  // namespace ov

#include "moc_link_preview.cpp"
