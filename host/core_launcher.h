#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "engine/method_channel.h"
#include "host/platform/config_pipe.h"

namespace ov::host {

class HelperServiceClient;
class HostDefaults;

// The workers behind "startCmdService", "stopSingbox", "fetchSingboxVPNCoreRunning",
// "checkServicesIsRunning" and "postExecMacCmd": each asks the helper service and answers the App.
// To start the core the host makes a private named pipe in the home working directory, has the
// helper run the core with the pipe as its configuration file, and writes the configuration into
// the pipe, so the configuration never lands in a regular file. Everything runs on the main
// thread except the pipe write.
class CoreLauncher : public QObject {
    Q_OBJECT
public:
    static inline const QString kCoreProgram = QStringLiteral("corvantiscore");
    static inline const QString kPipeName = QStringLiteral("46DCF711-A74E-20E2-01F5-487FF733DD34");
    static inline const QString kDefaultStartError = QStringLiteral("singbox core failed to start");

    struct Settings {
        std::chrono::milliseconds statusCheckDelay{500};  // after the start, before asking "info"
        ConfigPipe::Timing pipe;
        std::chrono::milliseconds versionLimit{10000};  // for "<core> version" to answer
    };

    // `sendStartServiceError` sends "startServiceError" to the App, on the main thread.
    CoreLauncher(HelperServiceClient *helper, std::function<void(const QString &)> sendStartServiceError,
                 QObject *parent = nullptr);

    void setSettings(const Settings &settings) { settings_ = settings; }
    // Where the core's version answer is remembered; the standard host defaults when none is set.
    void setDefaults(HostDefaults *defaults) { defaults_ = defaults; }
    static inline const QString kVersionAnswerKey = QStringLiteral("coreVersionAnswer");

    // The rows; each answers exactly once. "startCmdService" answers true only when the core
    // runs at the status check after the hand-over.
    void startCmdService(const QVariant &arguments, const engine::MethodResult &result);
    void stopSingbox(const engine::MethodResult &result);
    void fetchSingboxVPNCoreRunning(const engine::MethodResult &result);
    void checkServicesIsRunning(const engine::MethodResult &result);
    void postExecMacCmd(const QVariant &arguments, const engine::MethodResult &result);

    struct StartOutcome {
        bool helperAnswered = false;     // the helper took the start request
        bool configHandedOver = false;   // the core took the whole configuration from the pipe
    };
    QCoro::Task<StartOutcome> startCoreThroughHelper(QVariantMap arguments);
    QCoro::Task<bool> isCoreRunning();
    QCoro::Task<bool> isHelperServiceRunning();
    QCoro::Task<> reportCoreStartError();

    // Inside the home working directory; the version query runs the core there as the user.
    static QString corePath();
    static QString pipePath();
    // What the helper runs; the paths are single shell words whatever the home holds, and go
    // through no link.
    static QString coreCommandLine();

    // The "interface_name" of the configuration's first tun inbound; empty without one.
    static QString tunnelLinkOf(const QByteArray &configuration);
    // That of the configuration last handed to a start: the link the core's DNS goes on.
    QString tunnelLink() const { return tunnelLink_; }

Q_SIGNALS:
    // A start or a stop was asked for: the core started before is going away.
    void coreLeaving();
    // A start was answered with the core running on the tunnel link `link` (empty: none named).
    void coreRunning(const QString &link);
    // Asked outside a start or a stop, the helper said a core runs: maybe one this host did not
    // start (an earlier run's, or one a timed-out start left), which must be watched all the same.
    void coreFoundRunning();

private:
    QCoro::Task<> answerStart(QVariantMap arguments, engine::MethodResult result);
    // The status check after the hand-over, and the App's answer.
    QCoro::Task<> finishStart(StartOutcome outcome, engine::MethodResult result);
    QCoro::Task<> answerStop(engine::MethodResult result);
    QCoro::Task<> answerCoreRunning(engine::MethodResult result);
    QCoro::Task<> answerHelperRunning(engine::MethodResult result);
    QCoro::Task<> answerVersion(engine::MethodResult result);
    HostDefaults &defaults() const;

    HelperServiceClient *helper_;
    std::function<void(const QString &)> sendStartServiceError_;
    Settings settings_;
    HostDefaults *defaults_ = nullptr;
    QString tunnelLink_;
    // Counts starts and stops asked for, and starts under way: a status answer that crossed one
    // says nothing about the core that runs now.
    quint64 leaves_ = 0;
    int startsUnderWay_ = 0;
};

}  // namespace ov::host
