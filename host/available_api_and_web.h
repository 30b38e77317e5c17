#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "engine/method_channel.h"

namespace ov::host {

class EndpointProber;

// The "getAvailableApiAndWeb" row: the ranked API and web lists for the library. A result stored
// for the current VPN state answers at once and is re-probed in the background, whose fresh result
// goes to the library as "apiListBackgroundUpdate"; without one the probe runs before the answer.
class AvailableApiAndWeb : public QObject {
    Q_OBJECT
public:
    static inline const QString kNormalCacheKey = QStringLiteral("cached_api_response_normal_test");
    static inline const QString kVpnCacheKey = QStringLiteral("cached_api_response_vpn_test");

    // `prober` does the network work and owns the background re-probes; it outlives this.
    explicit AvailableApiAndWeb(EndpointProber *prober, QObject *parent = nullptr);

    // Whether some VPN interface is up; asked once per call. The plugin installs the machine's
    // interface check; without one: no VPN.
    void setVpnCheck(std::function<bool()> check) { vpnCheck_ = std::move(check); }
    // Where a background re-probe's result goes ("apiListBackgroundUpdate").
    void setBackgroundUpdateSender(std::function<void(const QVariantMap &)> send) { sendUpdate_ = std::move(send); }

    // Answers `result` exactly once, on the main thread. A cached answer's re-probe starts only
    // once that answer is on its way, so its update always reaches the App after it.
    void handle(const QVariant &arguments, const engine::MethodResult &result);

    static QString resultCacheKey(bool vpnState) { return vpnState ? kVpnCacheKey : kNormalCacheKey; }
    // The answer to arguments that are not {apiList, webList} lists of text.
    static QVariantMap invalidParameters();

private:
    // The call's lists when its answer came from the cache and wants a re-probe.
    struct Reprobe {
        QStringList apiList;
        QStringList webList;
        bool vpnState = false;
        QString cacheKey;
    };
    struct Answer {
        QVariantMap reply;
        std::optional<Reprobe> reprobe;
    };

    QCoro::Task<> answer(QVariant arguments, engine::MethodResult result);
    QCoro::Task<Answer> getAvailableApiAndWeb(QVariant arguments);
    static QCoro::Task<> reprobe(QPointer<AvailableApiAndWeb> self, QStringList apiList, QStringList webList,
                                 bool vpnState, QString cacheKey);
    void store(const QString &cacheKey, const QVariantMap &result, const QStringList &apiList,
               const QStringList &webList) const;

    EndpointProber *prober_;
    std::function<bool()> vpnCheck_;
    std::function<void(const QVariantMap &)> sendUpdate_;
};

}  // namespace ov::host
