#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace ov::standins {

class CommandAllowList;
class CoreProcess;

struct HelperOptions {
    static constexpr quint16 kDefaultPort = 19034;
    quint16 port = kDefaultPort;  // 0: any free port (tests)
    QString dir;                  // holds helper.token and the core; DNS log and state files go here
    bool applyDns = false;        // run DNS commands instead of only recording them
};

// The helper service's HTTP side on 127.0.0.1: POST /startSingbox, /stopSingbox, /info, /macCmd.
// A request must name this server in "Host" (127.0.0.1:<port>) and carry the token of
// <dir>/helper.token in "X-Corvantis-Token"; anything else is answered 403 with a plain-text body
// (which the host reads as no answer). Commands run only when the allow-list matches them.
class HelperServer : public QObject {
    Q_OBJECT
public:
    static inline const QString kTokenFile = QStringLiteral("helper.token");
    static inline const QString kDnsLogFile = QStringLiteral("dns-commands.log");

    explicit HelperServer(HelperOptions options, QObject *parent = nullptr);
    ~HelperServer() override;

    // Reads the token and listens. False with `error` set when either fails.
    bool start(QString *error);
    quint16 port() const { return port_; }
    QString dnsLogPath() const;

    // Stops the core, if one runs.
    void shutdown();

private:
    bool authorised(const QHttpServerRequest &request) const;
    QHttpServerResponse guarded(const QHttpServerRequest &request,
                                QHttpServerResponse (HelperServer::*handler)(const QJsonObject &body));
    QHttpServerResponse startSingbox(const QJsonObject &body);
    QHttpServerResponse stopSingbox(const QJsonObject &body);
    QHttpServerResponse info(const QJsonObject &body);
    QHttpServerResponse macCmd(const QJsonObject &body);
    QJsonObject runCommand(const QStringList &argv) const;
    bool recordDnsCommand(const QStringList &argv) const;

    HelperOptions options_;
    QByteArray token_;
    quint16 port_ = 0;
    std::unique_ptr<QHttpServer> http_;
    std::unique_ptr<CommandAllowList> allowList_;
    CoreProcess *core_;
};

}  // namespace ov::standins
