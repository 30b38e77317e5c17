/*
 * Refreshes rule-set files on disk without ever exposing a half-written one. A request adds its
 * kind to a pending mask, takes a ticket and waits; a single drain loop runs the passes and wakes
 * the waiters whose tickets it has covered. The remote pass goes first because it learns the URL
 * list that the update pass works from. Both send their files one by one through fetchInto, which
 * streams into a part file, checks it, and has a worker thread move it to the download folder and
 * copy it to the final one. The bookkeeping has no lock because it stays on one thread; the worker
 * gets only path strings.
 */
#include "orvane/ovsingbox/rule_set_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

#include <unistd.h>

#include "engine/reply_finished.h"
#include "engine/threads.h"
#include "orvane/net_req/ov_req_utils.h"
#include "engine/clock.h"
#include "orvane/utils/detached.h"
#include "orvane/utils/log.h"
#include "orvane/utils/wake_signal.h"

namespace ov {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;

const QStringList kFixedNames{
    QStringLiteral("geosite-google.srs"),         QStringLiteral("geosite-meta.srs"),
    QStringLiteral("geoip-cn.srs"),               QStringLiteral("geosite-geolocation-cn.srs"),
    QStringLiteral("geosite-geolocation-!cn.srs"), QStringLiteral("qxil@vzcfqig.kyp"),
    QStringLiteral("adblocksingbox.srs")};

// A binary rule set starts with "SRS" and a format version from 1 on.
bool isRuleSetHeader(const QByteArray &head) { return head.size() >= 4 && head.startsWith("SRS") && quint8(head[3]) >= 1; }

// A variable that is set but empty counts as not set.
QString envOr(const char *name, const char *fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// Gives names like ".geoip-cn.srs.1f3a.part". The leading dot and the ending are what
// removeStaleParts looks for, so change them together. The part sits in its target's folder, which
// keeps the later rename within one directory.
QString uniquePartName(const QString &folder, const QString &name) {
    return QDir(folder).filePath(QLatin1Char('.') + name + QLatin1Char('.') +
                                 QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part"));
}

// The order matters: flush hands Qt's buffer to the system, and only then can fsync push it to
// disk. Callers do this before renaming, so the final name is not given to data still waiting to
// be written.
bool syncFile(QFile &file) { return file.flush() && ::fsync(file.handle()) == 0; }

// Moves `from` onto `to` in one step: a reader sees the old file or the new one, never a part.
bool replaceWith(const QString &from, const QString &to) {
    std::error_code error;
    // The error_code form reports a failure instead of throwing. On failure the source is removed,
    // so callers have no part file to clean up.
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error) QFile::remove(from);
    return !error;
}

// Copies `from` to `to` through a part file beside `to`. The folder of `to` is made when it is
// missing: the host removes the final folder at a launch and after a cache clear, and puts the
// archive's older sets back only where nothing newer is.
bool copyInPlace(const QString &from, const QString &to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    if (!QDir().mkpath(QFileInfo(to).path())) return false;
    const QString partName = uniquePartName(QFileInfo(to).path(), QFileInfo(to).fileName());
    QFile part(partName);
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        // An empty read before the end of the file means a read error; it must stop the loop,
        // which would otherwise spin. A short write, as on a full disk, fails the copy too.
        ok = !chunk.isEmpty() && part.write(chunk) == chunk.size();
    }
    ok = ok && syncFile(part);
    part.close();
    if (!ok) {
        QFile::remove(partName);
        return false;
    }
    return replaceWith(partName, to);
}

// Runs off the UI thread: the finished part becomes the download file, then a copy of it the
// final file.
bool placeDownload(const QString &partName, const QString &downloadFile, const QString &finalFile) {
    {
        QFile part(partName);
        // ReadWrite keeps the content, whereas WriteOnly alone would truncate the finished
        // download. The surrounding block closes the file before it is renamed.
        if (!part.open(QIODevice::ReadWrite) || !syncFile(part)) {
            QFile::remove(partName);
            return false;
        }
    }
    // The copy is tried only after the first move worked. If the copy fails, the new download file
    // stays and the old final file is untouched.
    return replaceWith(partName, downloadFile) && copyInPlace(downloadFile, finalFile);
}

// Receives a download into its part file and checks the rule-set header as soon as it arrives.
struct Sink {
    QFile file;
    // The first four bytes of the body, or fewer while less has arrived.
    QByteArray head;
    qint64 received = 0;
    qint64 limit = 0;
    // Sticky: once set, later pieces are dropped and fetchInto discards the part file.
    bool failed = false;

    void take(const QByteArray &bytes) {
        if (failed || bytes.isEmpty()) return;
        // Counted before anything is written, so the limit holds even when the server announces no
        // length. A body of exactly the limit still passes.
        received += bytes.size();
        if (received > limit) {
            failed = true;
            return;
        }
        if (head.size() < 4) {
            // The header may be split over pieces: after a first piece of 1 byte, the next adds 3.
            // It is judged once, when four are there: "SRS" followed by byte 1 passes, "<htm"
            // fails.
            head += bytes.left(4 - head.size());
            if (head.size() >= 4 && !isRuleSetHeader(head)) failed = true;
        }
        if (!failed && file.write(bytes) != bytes.size()) failed = true;
    }
};

}  // namespace

RuleSetFiles::Bases RuleSetFiles::Bases::standard() {
    return {envOr("OV_RULESET_GEOSITE_BASE", OV_RULESET_GEOSITE_BASE), envOr("OV_RULESET_GEOIP_BASE", OV_RULESET_GEOIP_BASE),
            envOr("OV_RULESET_ADBLOCK_BASE", OV_RULESET_ADBLOCK_BASE)};
}

RuleSetFiles::RuleSetFiles(QObject *parent)
    : QObject(parent), bases_(Bases::standard()), network_(new QNetworkAccessManager(this)) {}

RuleSetFiles::~RuleSetFiles() {
    // Nobody is left waiting for a refresh that will not end.
    for (const auto &waiter : waiters_) waiter.second->fire();
}

std::optional<QString> RuleSetFiles::workingDir() const {
    // No callback, no answer and an empty answer all become none. An empty path would otherwise
    // make QDir work in the process's current directory.
    if (!workingDir_) return std::nullopt;
    std::optional<QString> dir = workingDir_();
    if (!dir || dir->isEmpty()) return std::nullopt;
    return dir;
}

std::optional<QString> RuleSetFiles::safeFileName(const QString &url) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._!@-]+$"));
    const QUrl parsed(url);
    if (!parsed.isValid()) return std::nullopt;
    // The path is split while still encoded, so an encoded slash cannot pass as a separator:
    // "a%2Fb.srs" stays one segment, decodes to "a/b.srs" and is refused by the pattern. A query
    // is not part of the path, so "geoip-cn.srs?v=2" gives "geoip-cn.srs".
    const QString encoded = parsed.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    // The two dot names need their own test because the pattern allows dots.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
    if (!allowed.match(name).hasMatch()) return std::nullopt;
    return name;
}

bool RuleSetFiles::isFileOutdated(const QString &path) const {
    const QFileInfo info(path);
    if (!info.exists()) return true;
    const std::chrono::milliseconds age{info.lastModified().msecsTo(Clock::shared().currentDateTime())};
    // The cast cuts off part days: 7 days and 23 hours count as 7 and are kept, 8 days are
    // outdated. A modification time in the future gives a negative age, which is not outdated.
    return std::chrono::duration_cast<std::chrono::days>(age) > kMaxAge;
}

QStringList RuleSetFiles::convertUrls(const QStringList &urls) const {
    QStringList out;
    for (const QString &url : urls) {
        const std::optional<QString> name = safeFileName(url);
        if (!name) {
            qCDebug(lcConfig) << "rule set: refused file name of" << url;
            continue;
        }
        // Tested by ending, so a prefixed name such as "x-geoip-cn.srs" goes to the same
        // collection. The bases are plain prefixes with nothing inserted, so each must end in its
        // own slash.
        if (name->endsWith(QLatin1String("geoip-cn.srs")))
            out << bases_.geoip + *name;
        else if (name->endsWith(QLatin1String("adblocksingbox.srs")))
            out << bases_.adblock + *name;
        else
            out << bases_.geosite + *name;
    }
    return out;
}

QStringList RuleSetFiles::fixedUrls() const {
    QStringList names;
    // The host only makes the name a valid URL; convertUrls keeps the file name and puts the real
    // base in front.
    for (const QString &name : kFixedNames) names << QStringLiteral("https://rule-set.invalid/") + name;
    return convertUrls(names);
}

QCoro::Task<void> RuleSetFiles::fetchRemoteRuleSet() { return request(Remote); }

QCoro::Task<void> RuleSetFiles::updateRulesetFilesIfNeeded() { return request(Update); }

QCoro::Task<void> RuleSetFiles::request(int kind) {
    pending_ |= kind;
    // Ticket and waiter are recorded before drain starts, so its first round already covers them.
    // If a drain is running, the bit set in pending_ sends it round once more.
    const quint64 ticket = ++requested_;
    auto wake = std::make_shared<WakeSignal>();
    waiters_.emplace_back(ticket, wake);
    if (!running_) startDetached(drain(), "rule-set refresh");
    co_await WakeSignal::wait(wake);
}

QCoro::Task<void> RuleSetFiles::drain() {
    QPointer<RuleSetFiles> self(this);
    running_ = true;
    while (pending_ != None) {
        const int kinds = pending_;
        // Cleared before the work, so a request made during the passes sets it again and is not
        // lost.
        pending_ = None;
        // Marks which tickets this round covers. With tickets 1 and 2 waiting, served is 2; if
        // ticket 3 arrives meanwhile, 1 and 2 are woken at the end and 3 waits for the next round.
        const quint64 served = requested_;
        if (kinds & Remote) {
            auto remote = runRemote();
            co_await remote;
            // The object is gone, and its destructor has already woken the waiters, so no member
            // may be touched.
            if (!self) co_return;
        }
        if (kinds & Update) {
            auto update = runUpdate();
            co_await update;
            if (!self) co_return;
        }
        ended_ = served;
        std::erase_if(waiters_, [served](const auto &waiter) {
            if (waiter.first > served) return false;
            waiter.second->fire();
            return true;
        });
    }
    // Nothing suspends between the last loop test and this line, so no request can slip in between
    // and be left without a drain.
    running_ = false;
}

void RuleSetFiles::removeStaleParts(const QString &workingDir) {
    // Sets the flag and returns its old value, so only the first call sweeps. Both passes call
    // this before their downloads, so no part file of this object's is open yet.
    if (std::exchange(partsSwept_, true)) return;
    for (const QString &folder : {kDownloadFolder, kFinalFolder}) {
        QDir dir(QDir(workingDir).filePath(folder));
        // The Hidden filter is needed because part names begin with a dot.
        for (const QString &name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(name);
    }
}

QCoro::Task<void> RuleSetFiles::runRemote() {
    const std::optional<QString> web = OVReqUtils::firstWeb();
    if (!web) co_return;
    QPointer<RuleSetFiles> self(this);
    QNetworkRequest listRequest{QUrl(*web + QStringLiteral("rule-set"))};
    listRequest.setTransferTimeout(int(inactivityLimit_.count()));
    QPointer<QNetworkReply> reply = network_->get(listRequest);
    co_await engine::ReplyFinished(reply.data());
    if (!self || !reply) co_return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue ruleSets = doc.object().value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set"));
    // A malformed or empty list leaves the URLs learned earlier in place.
    if (!doc.isObject() || !ruleSets.isArray() || ruleSets.toArray().isEmpty()) co_return;

    QStringList list;
    for (const QJsonValue &entry : ruleSets.toArray()) {
        const QJsonValue url = entry.toObject().value(QStringLiteral("url"));
        if (url.isString()) list << *web + url.toString();
    }
    // There were entries, but none with a URL in text form. This pass then downloads nothing; the
    // fixed list is left for the update pass.
    if (list.isEmpty()) {
        urls_ = fixedUrls();
        co_return;
    }
    // Stored before the directory is checked, so the list is known even while the working
    // directory is not.
    urls_ = list;

    const std::optional<QString> dir = workingDir();
    if (!dir || !QDir(*dir).mkpath(kDownloadFolder)) co_return;
    removeStaleParts(*dir);
    for (const QString &url : list) {
        const std::optional<QString> name = safeFileName(url);
        if (!name) {
            qCDebug(lcConfig) << "rule set: refused file name of" << url;
            continue;
        }
        // Only presence counts here; the age of a file is the update pass's concern.
        if (QFileInfo::exists(QDir(*dir).filePath(kFinalFolder + QLatin1Char('/') + *name))) continue;
        auto fetching = fetchInto(url, *name, *dir);
        co_await fetching;
        if (!self) co_return;
    }
}

QCoro::Task<void> RuleSetFiles::runUpdate() {
    if (urls_.isEmpty()) co_return;
    const QStringList downloads = convertUrls(urls_);
    const std::optional<QString> dir = workingDir();
    if (!dir) co_return;
    removeStaleParts(*dir);
    QPointer<RuleSetFiles> self(this);
    for (const QString &url : downloads) {
        const std::optional<QString> name = safeFileName(url);
        if (!name) continue;
        if (!QDir(*dir).mkpath(kDownloadFolder)) co_return;
        // A file the remote pass has just placed is new, so it is not downloaded a second time.
        if (!isFileOutdated(QDir(*dir).filePath(kFinalFolder + QLatin1Char('/') + *name))) continue;
        auto fetching = fetchInto(url, *name, *dir);
        co_await fetching;
        if (!self) co_return;
    }
}

// The strings are taken by value because the coroutine uses them after suspending, when the
// caller's loop variables need not be relied on.
QCoro::Task<bool> RuleSetFiles::fetchInto(QString url, QString name, QString workingDir) {
    const QString downloadFolder = QDir(workingDir).filePath(kDownloadFolder);
    const QString downloadFile = QDir(downloadFolder).filePath(name);
    const QString finalFile = QDir(QDir(workingDir).filePath(kFinalFolder)).filePath(name);
    // safeFileName keeps both inside their folders; checked again where the paths are made.
    if (QFileInfo(downloadFile).dir() != QDir(downloadFolder)) co_return false;

    // Shared by this coroutine and the two signal handlers, so it lives as long as any of them
    // still holds it.
    auto sink = std::make_shared<Sink>();
    sink->limit = maxFileSize_;
    const QString partName = uniquePartName(downloadFolder, name);
    sink->file.setFileName(partName);
    if (!sink->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) co_return false;

    QPointer<RuleSetFiles> self(this);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(int(inactivityLimit_.count()));
    QPointer<QNetworkReply> reply = network_->get(request);
    // Written as it arrives in small pieces, so a big file neither sits in memory nor holds the
    // UI thread for long at a time.
    reply->setReadBufferSize(kReadChunk);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [sink, raw = reply.data()] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        // Ends an oversized download before its body is taken in. A missing length passes here and
        // is caught by the count in Sink::take.
        if (length.isValid() && length.toLongLong() > sink->limit) {
            sink->failed = true;
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [sink, raw = reply.data()] {
        if (sink->failed) return;
        sink->take(raw->readAll());
        // Not from inside its own signal: the reply is told to stop once this returns.
        if (sink->failed) QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await engine::ReplyFinished(reply.data());
    // The replies belong to the network manager, a child of this object, so both may be gone. The
    // part file is then removed through the coroutine's own copy of its name.
    if (!self || !reply) {
        QFile::remove(partName);
        co_return false;
    }
    reply->deleteLater();
    // Collects bytes that were still buffered at the end. An aborted reply may be closed already
    // and can no longer be read.
    if (reply->isOpen()) sink->take(reply->readAll());
    ++downloadsDone_;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other success codes are refused as well; a 206 would be only a piece of the file. The header
    // is tested again because a body under four bytes was never judged in Sink::take.
    const bool whole = reply->error() == QNetworkReply::NoError && status == 200 && !sink->failed &&
                       isRuleSetHeader(sink->head);
    sink->file.close();
    if (!whole) {
        qCDebug(lcConfig) << "rule set: kept the previous" << name << "status" << status << reply->errorString();
        QFile::remove(partName);
        co_return false;
    }
    // Syncing and copying can block, so they run off the UI thread. The task touches no member, so
    // it does not depend on this object staying alive.
    QFuture<bool> placing = engine::async(placeDownload, partName, downloadFile, finalFile);
    const bool placed = co_await placing;
    if (!placed) qCWarning(lcConfig) << "rule set: could not place the download of" << name;
    co_return placed;
}

}  // namespace ov

#include "moc_rule_set_files.cpp"
