#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "orvane/vpn_serve/outbound_delay_item.h"

namespace ov {

class OVSingBox;
class WakeSignal;
struct DecodedNodeList;

// One run of ovTestAllProxies: one item per tag, in input order. A newer run ends this one at
// once: then `cancelled` is set and `items` holds the batches done before; act on none of it.
struct DelayTestRun {
    QList<OutboundDelayItem> items;
    bool cancelled = false;
};

// Latency tests of outbounds through the core's delay API ("/proxies/<tag>/delay"). A run over
// many tags goes in batches of 20 that really run at once and refreshes the node list view
// before and after each batch. Never raises: a failed test is 5000 (ovTestDelay) or none
// (ovFetchDelay). UI thread only.
class OVSingBoxLatency : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 20;
    static constexpr std::chrono::milliseconds kDefaultTimeout{6000};  // given to the core
    static constexpr std::chrono::milliseconds kNetworkCheckTimeout{4000};  // lsIsNetworkOk

    // A child of `box`, whose controller client and endpoints it uses.
    explicit OVSingBoxLatency(OVSingBox &box);
    ~OVSingBoxLatency() override;

    // The delay of `tag` against the service's latency endpoint, at most 5000.
    QCoro::Task<OutboundDelayItem> ovTestDelay(QString tag, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Every tag's delay, 20 at a time; a newer run cancels this one (see DelayTestRun).
    QCoro::Task<DelayTestRun> ovTestAllProxies(QStringList tags, std::chrono::milliseconds timeout = kDefaultTimeout);
    // The delay of `tag` fetching `url`, or the URL the stored node list calls for when `url` is
    // empty; none when the core gave no whole number.
    QCoro::Task<std::optional<int>> ovFetchDelay(QString tag, std::chrono::milliseconds timeout = kDefaultTimeout,
                                                 QString url = {});
    // The core reaches `url` directly within 4 s.
    QCoro::Task<bool> lsIsNetworkOk(QString url);

    // The test URL of `tag` when the caller names none: the public 204 endpoint for a node whose
    // stored "ip" has three or more "_", else the service's latency endpoint.
    QCoro::Task<QString> delayUrlFor(QString tag);
    // The address a tag "[cc] host:port" names ("host"); the whole tag without a blank.
    static QString tagAddress(const QString &tag);

    // What refreshes the node list view; the node list controller's update by default.
    void setViewRefresh(std::function<void()> refresh) { refreshView_ = std::move(refresh); }

private:
    QCoro::Task<int> testDelay(QString tag, std::chrono::milliseconds timeout, std::shared_ptr<WakeSignal> cancel);
    const std::optional<QStringList> &storedIps(const std::shared_ptr<const DecodedNodeList> &decoded);
    void refreshView();

    OVSingBox &box_;
    std::function<void()> refreshView_;
    std::shared_ptr<WakeSignal> running_;  // fired when a newer run starts
    // The "ip" texts of the last stored list read, in list order; none for a list that is not one.
    std::shared_ptr<const DecodedNodeList> ipsSource_;
    std::optional<QStringList> ips_;
};

}  // namespace ov
