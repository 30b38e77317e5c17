#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace ov {

class WakeSignal;

// The core's binary rule-set files in the working directory: the list of rule sets learned from
// the service, the files missing from "ruleset" fetched from the service, and files older than
// seven days replaced from their public collections. Every download lands in a temporary file
// and replaces its target only when it came whole, with status 200 and a rule-set header, so a
// failed or foreign answer never costs a good file. One refresh runs at a time; a refresh asked
// for while one runs runs once more after it. Nothing reaches the user. UI thread only.
class RuleSetFiles : public QObject {
    Q_OBJECT
public:
    static inline const QString kDownloadFolder = QStringLiteral("ruleset_download");
    static inline const QString kFinalFolder = QStringLiteral("ruleset");
    // Older than this (in whole days) a file is fetched again.
    static constexpr std::chrono::days kMaxAge{7};
    // A rule set larger than this is no rule set of ours: its download ends and the old file stays.
    static constexpr qint64 kDefaultMaxFileSize = 32 * 1024 * 1024;

    // The public collections, by file name: "...geoip-cn.srs", "...adblocksingbox.srs", any other.
    struct Bases {
        QString geosite;
        QString geoip;
        QString adblock;
        // The build's bases; OV_RULESET_GEOSITE_BASE, OV_RULESET_GEOIP_BASE and
        // OV_RULESET_ADBLOCK_BASE in the environment replace them (the demo).
        static Bases standard();
    };

    explicit RuleSetFiles(QObject *parent = nullptr);
    ~RuleSetFiles() override;

    // Where the working directory is; none until the engine layer knows it.
    void setWorkingDir(std::function<std::optional<QString>()> workingDir) { workingDir_ = std::move(workingDir); }
    void setBases(Bases bases) { bases_ = std::move(bases); }
    const Bases &bases() const { return bases_; }
    // How long a download may go without receiving anything.
    void setInactivityLimit(std::chrono::milliseconds limit) { inactivityLimit_ = limit; }
    void setMaxFileSize(qint64 bytes) { maxFileSize_ = bytes; }

    // The rule-set URLs learned from the service; empty until the first list arrived.
    const QStringList &urls() const { return urls_; }

    // Learns the list from the first web base's "rule-set" and fetches the files missing from
    // "ruleset". Completes when the refresh that covers this request has ended.
    QCoro::Task<void> fetchRemoteRuleSet();
    // Replaces files older than seven days from their public collections.
    QCoro::Task<void> updateRulesetFilesIfNeeded();

    // Missing, or last modified more than seven whole days ago.
    bool isFileOutdated(const QString &path) const;
    // Each URL's file name behind the public collection the name selects; names that are not
    // one safe path segment are left out.
    QStringList convertUrls(const QStringList &urls) const;
    // The seven public URLs used when the service lists rule sets without URLs.
    QStringList fixedUrls() const;

    // The URL's last path segment, decoded once, when it is a safe file name: not empty, not
    // "." or "..", no separator or control character, only letters, digits and "._!@-".
    static std::optional<QString> safeFileName(const QString &url);

    // Downloads that ended (tests and benchmarks).
    int downloadsDone() const { return downloadsDone_; }

private:
    enum Pending { None = 0, Remote = 1, Update = 2 };
    QCoro::Task<void> request(int kind);
    QCoro::Task<void> drain();
    QCoro::Task<void> runRemote();
    QCoro::Task<void> runUpdate();
    // Downloads `url` and, when it came whole as a rule set, places it as the download file and
    // the final file of `name`. True when the final file was replaced.
    QCoro::Task<bool> fetchInto(QString url, QString name, QString workingDir);
    std::optional<QString> workingDir() const;
    // Part files a download that was cut off (the app killed) left behind; once per run, before
    // this object's first download.
    void removeStaleParts(const QString &workingDir);

    std::function<std::optional<QString>()> workingDir_;
    Bases bases_;
    std::chrono::milliseconds inactivityLimit_{60000};
    QNetworkAccessManager *network_;
    QStringList urls_;
    int pending_ = None;
    bool running_ = false;
    quint64 requested_ = 0;  // tickets handed out
    quint64 ended_ = 0;      // every ticket up to this one is served
    std::vector<std::pair<quint64, std::shared_ptr<WakeSignal>>> waiters_;
    int downloadsDone_ = 0;
    qint64 maxFileSize_ = kDefaultMaxFileSize;
    bool partsSwept_ = false;
};

}  // namespace ov
