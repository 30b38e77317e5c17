#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "orvane/ovsingbox/engine_watch.h"

namespace ov {

class OVSingBox;

// The waits of the watch; tests shorten them.
struct WatchTimings {
    std::chrono::milliseconds healthyInterval{60000};     // next health run after a working dedicated line
    std::chrono::milliseconds locationRetryDelay{5000};  // between location attempts
};

// What watches a started core: the health task that keeps the dedicated line ("iplc") on a
// member that answers, the location record that decides whether the user is in mainland China,
// the detour record, and the real-address report. The records come from a DNS-over-HTTPS
// resolver's TXT answers. Never raises. UI thread only.
class OVSingBoxWatch : public QObject, public EngineWatch {
    Q_OBJECT
public:
    static constexpr int kLocationAttempts = 4;
    // A failure interval below this would spin the health task: the default instead.
    static constexpr std::chrono::seconds kMinFailInterval{5};
    static constexpr std::chrono::seconds kDefaultFailInterval{15};
    static constexpr std::chrono::milliseconds kRealIpTimeout{6000};
    static constexpr std::chrono::milliseconds kFailoverTimeout{6000};  // per member

    // Uses `box`'s controller, settings, endpoints and health timer.
    explicit OVSingBoxWatch(OVSingBox &box);
    ~OVSingBoxWatch() override;

    QCoro::Task<std::optional<QString>> getDnsQueryData() override;
    QCoro::Task<void> switchDetourIfNeed() override;
    QCoro::Task<void> getUserRealIp() override;
    QCoro::Task<void> verifyNetworkLocationByDns() override;
    void ovStartTask() override;
    void ovStopTask() override;

    // The detour record's answer when it is "iplc", "proxy-auto-g" or "direct"; none otherwise.
    QCoro::Task<std::optional<QString>> getDetourSettingFromDns();
    // The wait before the next health run after a failed one: the speed interval (seconds), or
    // 15 s when it is no whole number or below 5.
    std::chrono::seconds failedCheckInterval() const;
    // "UTC" and the whole hours of a UTC offset: 8 h -> "UTC8", -5 h -> "UTC-5", 5:30 h -> "UTC5".
    static QString offsetLabel(int offsetSeconds);
    // The service page that records the address it sees, every value percent-encoded.
    static QString realIpUrl(const QString &apiBase, const QString &userName, const QString &zoneName,
                             const QString &offsetLabel);

    void setTimings(WatchTimings timings) { timings_ = timings; }
    // Moves on with every start and stop of the health task (tests).
    quint64 taskGeneration() const { return generation_; }

private:
    void scheduleHealthCheck(quint64 generation, std::chrono::milliseconds delay);
    // One health run, then the next one scheduled.
    QCoro::Task<void> runHealthCheck(quint64 generation);
    // True when the dedicated line is in use and answers (after a failover if need be).
    QCoro::Task<bool> checkDedicatedLine(quint64 generation);
    // Keeps the current "iplc" member when it answers, else selects the first one that does.
    QCoro::Task<bool> failOverIplc(QJsonObject proxies, quint64 generation);
    // The first "data" of a TXT answer for `record`, double quotes removed; none without one.
    QCoro::Task<std::optional<QString>> recordText(QString record);
    bool isLive(quint64 generation) const { return box_ && generation == generation_; }

    QPointer<OVSingBox> box_;
    WatchTimings timings_;
    quint64 generation_ = 0;
};

}  // namespace ov
