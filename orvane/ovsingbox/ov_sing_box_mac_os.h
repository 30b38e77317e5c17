#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "orvane/ovsingbox/install_location.h"
#include "orvane/ovsingbox/ov_sing_box_platform.h"

namespace ov {

class AlertPresenter;
class MacSystemDns;
class WakeSignal;

// The engine layer of this desktop: it has the host install the helper service, start and stop
// the core through the helper, set the system DNS and answer the core's version, and it keeps
// the core and helper copies in the working directory current. The order of those calls, the
// files it copies and the values it sends are its own; the privileged work is the host's.
// UI thread only; file copies run on a worker thread.
class OVSingBoxMacOS : public QObject, public OVSingBoxPlatform {
    Q_OBJECT
public:
    static inline const QString kExpectedCoreVersion = QStringLiteral("1.13.212");
    // Flag, absent = true: the one forced replacement of an installed core is still due.
    static inline const QString kHelperProgram = QStringLiteral("corvantisService");
    static inline const QString kCoreProgram = QStringLiteral("corvantiscore");
    static inline const QString kAdagentFile = QStringLiteral("adagent");
    // The system DNS without a tun address to go by: the one given for the template's tun.
    static inline const QString kDefaultTunDns = QStringLiteral("172.19.0.2");
    // The host's answer to "install_service" when the application is not installed under its prefix.
    static inline const QString kHelperNotInstalledCode = QStringLiteral("helperNotInstalled");

    static OVSingBoxMacOS &shared();
    // A separate layer (tests); the process uses shared().
    OVSingBoxMacOS();
    ~OVSingBoxMacOS() override;

    // Working directories, store flag, install-location alert; the core check follows a delay
    // later (setCoreCheckDelay, 1 s), or earlier when coreChecked() asks for it. A failed answer of the host ends
    // it at that step (and no check follows).
    QCoro::Task<void> initService() override;
    // Completes once the core check of the last initService has ended, starting it now when its
    // delay has not passed; at once when initService did not get that far.
    QCoro::Task<void> coreChecked();
    // Reads "adagent" from the application's data folder, then gives the request client its
    // header inputs (language, appearance and this text).
    QCoro::Task<void> loadAdagent();
    QCoro::Task<bool> startService() override;
    QCoro::Task<bool> checkServicesIsRunning();
    // One installation at a time; a second one while the first runs answers false at once.
    QCoro::Task<bool> installService();
    // Starts the core on the current configuration, a core that already runs stopped first. A
    // stop asked for while this start waits wins: a core started meanwhile is stopped again and
    // the answer is false.
    QCoro::Task<bool> startCmdService() override;
    // Stops the core and reverts the DNS on its tunnel at once; when the helper of a core this
    // layer started no longer answers and the revert could not be made, the helper is installed
    // again for it.
    QCoro::Task<bool> stopService() override;
    QCoro::Task<bool> fetchSingboxVPNCoreRunning() override;
    std::optional<QString> getCurrentWorkingDir() const override { return workingDir_; }
    QString startedConfiguration() const override { return startedConfig_; }

    const std::optional<QString> &nativeWorkingDir() const { return nativeWorkingDir_; }
    bool isStoreVersion() const { return storeVersion_; }
    const QString &adagent() const { return adagent_; }
    bool isInstalling() const { return installing_; }

    // Inside the working directory; none before initService learned it.
    std::optional<QString> orvaneServicePath() const;
    std::optional<QString> singboxCorePath() const;

    // The tunnel's DNS address, from the first IPv4 address of the first tun inbound: the next
    // address of its prefix (the tun's own address when the prefix has no other); kDefaultTunDns
    // when there is none or the text is not JSON. Linux delivers a packet to the tun's own address
    // locally, so it would never reach the core; one to another address of the prefix goes into
    // the device, where the configuration's DNS hijack answers it.
    static QString dnsFromConfig(const QString &config);
    // The version in the core's "version" output; a text that never equals a version when there
    // is none.
    static QString extractVersion(const QString &output);

    // Collaborators and timings; tests replace them.
    void setAlert(std::shared_ptr<AlertPresenter> alert) { alert_ = std::move(alert); }
    void setInstallLocation(InstallLocation location) { location_ = std::move(location); }
    void setResourceFolder(const QString &folder) { resourceFolder_ = folder; }
    void setInstallPause(std::chrono::milliseconds pause) { installPause_ = pause; }
    void setSystemDns(MacSystemDns *dns) { dns_ = dns; }
    void setCoreCheckDelay(std::chrono::milliseconds delay) { coreCheckDelay_ = delay; }

private:
    // The start of startCmdService, overtaken by any stop asked for after the `stops`th.
    QCoro::Task<bool> startCmdServiceSince(quint64 stops);
    QCoro::Task<void> checkCore(QString corePath);
    QCoro::Task<void> checkCoreThenWake(QString corePath, std::shared_ptr<WakeSignal> checked);
    void startCoreCheck(const std::shared_ptr<WakeSignal> &checked);
    QCoro::Task<bool> copyFromResources(QString program, QString target);
    void showLocationAlert();
    MacSystemDns &systemDns() const;
    AlertPresenter &alert() const;

    std::optional<QString> workingDir_;
    std::optional<QString> nativeWorkingDir_;
    bool storeVersion_ = false;
    QString adagent_;
    bool installing_ = false;
    QString startedConfig_;
    quint64 stops_ = 0;  // stops asked for so far: a start that a stop overtook must not stand
    std::shared_ptr<WakeSignal> coreChecked_;  // fires when the core check has ended
    bool coreCheckStarted_ = false;

    std::shared_ptr<AlertPresenter> alert_;
    InstallLocation location_;
    QString resourceFolder_;
    std::chrono::milliseconds installPause_{500};
    std::chrono::milliseconds coreCheckDelay_{1000};
    MacSystemDns *dns_ = nullptr;
};

}  // namespace ov
