#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include "engine/clock.h"
#include "engine/method_channel.h"
#include "orvane/net_req/request_collaborators.h"
#include "orvane/utils/connectivity_monitor.h"
#include "orvane/vpn_serve/vpn_control.h"

namespace ov {

class AlertPresenter;
class MacSystemDns;
class OVSingBox;
class ServiceUi;
class WakeProbe;

// The waits of the VPN service; tests shorten them.
struct VpnServiceTimings {
    std::chrono::milliseconds closeRequestDelay{500};  // start failure -> close request
    std::chrono::milliseconds networkDebounce{2000};
    std::chrono::milliseconds wakeDelay{2000};
    std::chrono::milliseconds exitWait{2000};
};

// The one road to connect and disconnect, and the owner of the connected flag "system_proxy".
// It answers the host's calls on "OrVane", watches connectivity while connected, reports failed
// starts and runs the way out of the process. Never raises. UI thread only.
class VPNService : public QObject, public VpnControl, public SessionVpn {
    Q_OBJECT
public:
    static inline const QString kFullDiskAccessMarker = QStringLiteral("Tunnel Dont Have Full Disk Access");

    static VPNService &shared();
    // A separate service (tests); the process uses shared().
    VPNService();
    ~VPNService() override;

    // Installs the host-call handler and starts the network watch; once.
    QCoro::Task<void> init();
    // Connects; true when the start was accepted. A disconnect while it waits wins: the answer
    // is false and the flag ends false.
    QCoro::Task<bool> startVPN();
    // Disconnects; the flag ends false whatever the stop answered.
    QCoro::Task<void> closeVPN() override;
    bool isSystemProxy() const override;
    QCoro::Task<void> setIsSystemProxy(bool connected);
    // Stops a running connection, the system DNS revert included, stores the flag false, then
    // has the host end the process.
    QCoro::Task<void> ovExitApp();

    bool isLaunchFinished() const { return isLaunchFinished_; }
    void setLaunchFinished() { isLaunchFinished_ = true; }
    // Marks the launch finished, then takes the link the host was started with and the one
    // kept meanwhile, and handles them.
    void startLaunchFinishTask();
    // A universal link from the host. Kept until the launch is finished; then, once signed in,
    // an approval request of ours opens the approval sheet and anything else toasts that the
    // code is incorrect. A link of another scheme or too long is dropped.
    QCoro::Task<void> handleUniversalLink(QString link);
    // Installs the handler of the host's calls on "OrVane".
    void receiveOVNativeMethodCall();

    // The alert text for the host's start error: always a text of the catalogue, the markers in
    // the error choosing which (the one of a full disk's refusal is passed on for the alert).
    static QString openFailedMessage(const QString &error);

    // Collaborators and timings; tests replace them before init.
    void setEngine(OVSingBox *engine) { engine_ = engine; }
    void setSystemDns(MacSystemDns *dns) { dns_ = dns; }
    void setUi(std::shared_ptr<ServiceUi> ui) { ui_ = std::move(ui); }
    void setAlert(std::shared_ptr<AlertPresenter> alert) { alert_ = std::move(alert); }
    void setWakeProbe(std::shared_ptr<WakeProbe> probe) { probe_ = std::move(probe); }
    // Not owned; a default monitor is made by init when none is set.
    void setConnectivity(ConnectivityMonitor *monitor) { connectivity_ = monitor; }
    void setTimings(VpnServiceTimings timings) { timings_ = timings; }

private:
    QCoro::Task<void> answerHostCall(engine::MethodCall call, engine::MethodResult result);
    QCoro::Task<QVariant> onStartServiceError(QString error);
    // The host renewed `replaced`: taken only while it is still the signed-in token.
    QCoro::Task<void> onTokenRefreshed(QString replaced, QString token);
    QCoro::Task<QVariant> onSystemWakeup();
    // The host saw the core it started end on its own: reconnect when always connected is on,
    // else alert and disconnect.
    QCoro::Task<void> onCoreEnded(QString reason);
    QCoro::Task<bool> setSystemProxy();
    // The close request that follows a start failure. The pages answer it only once they show
    // the connection, so while a connect is still under way it waits for that connect's end.
    void requestCloseAfterStartFailure();
    void connectEnded();
    QCoro::Task<void> clearSystemProxy();
    QCoro::Task<void> storeFlag(bool connected);
    void listenNetworkChange();
    void showOpenFailedAlert(const QString &message);
    void desktopExit();

    OVSingBox &engine() const;
    MacSystemDns &systemDns() const;
    ServiceUi &ui();
    AlertPresenter &alert();
    WakeProbe &probe();

    QCoro::Task<void> takeLaunchLink();

    bool isLaunchFinished_ = false;
    QString keptLink_;
    bool initialised_ = false;
    bool alertShowing_ = false;
    quint64 closes_ = 0;  // disconnects so far: one during a connect wins over it
    int connectsUnderWay_ = 0;
    bool closeAfterConnect_ = false;
    ClockTimer networkDebounce_;
    VpnServiceTimings timings_;
    OVSingBox *engine_ = nullptr;
    MacSystemDns *dns_ = nullptr;
    std::shared_ptr<ServiceUi> ui_;
    std::shared_ptr<AlertPresenter> alert_;
    std::shared_ptr<WakeProbe> probe_;
    QPointer<ConnectivityMonitor> connectivity_;
};

}  // namespace ov
