#include "helper_server.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <openssl/crypto.h>

#include "standins/helper/command_allow_list.h"
#include "standins/helper/core_process.h"

namespace ov::standins {

namespace {

QHttpServerResponse plain(const char *text, QHttpServerResponse::StatusCode status) {
    return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArray(text) + '\n', status);
}

QString resolvectlProgram() {
    for (const char *path : {"/usr/bin/resolvectl", "/bin/resolvectl"})
        if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    return QStringLiteral("/usr/bin/resolvectl");
}

}  // namespace

HelperServer::HelperServer(HelperOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)), core_(new CoreProcess(this)) {
    options_.dir = QDir(options_.dir).absolutePath();
    allowList_ = std::make_unique<CommandAllowList>(options_.dir);
}

HelperServer::~HelperServer() { shutdown(); }

QString HelperServer::dnsLogPath() const { return QDir(options_.dir).filePath(kDnsLogFile); }

bool HelperServer::start(QString *error) {
    QFile tokenFile(QDir(options_.dir).filePath(kTokenFile));
    if (tokenFile.open(QIODevice::ReadOnly)) token_ = tokenFile.read(256).trimmed();
    if (token_.isEmpty()) {
        *error = QStringLiteral("no token in %1").arg(tokenFile.fileName());
        return false;
    }

    http_ = std::make_unique<QHttpServer>();
    using M = QHttpServerRequest::Method;
    http_->route(QStringLiteral("/startSingbox"), M::Post,
                 [this](const QHttpServerRequest &r) { return guarded(r, &HelperServer::startSingbox); });
    http_->route(QStringLiteral("/stopSingbox"), M::Post,
                 [this](const QHttpServerRequest &r) { return guarded(r, &HelperServer::stopSingbox); });
    http_->route(QStringLiteral("/info"), M::Post,
                 [this](const QHttpServerRequest &r) { return guarded(r, &HelperServer::info); });
    http_->route(QStringLiteral("/macCmd"), M::Post,
                 [this](const QHttpServerRequest &r) { return guarded(r, &HelperServer::macCmd); });
    http_->setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("not found\n"), QByteArrayLiteral("text/plain"),
                        QHttpServerResponder::StatusCode::NotFound);
    });

    port_ = http_->listen(QHostAddress::LocalHost, options_.port);
    if (port_ == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options_.port);
        http_.reset();
        return false;
    }
    return true;
}

void HelperServer::shutdown() { core_->stop(); }

bool HelperServer::authorised(const QHttpServerRequest &request) const {
    // Only a caller that can read the token file may talk to us; the Host check keeps web pages
    // out through DNS rebinding.
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(port_);
    if (request.value(QByteArrayLiteral("Host")) != expectedHost) return false;
    const QByteArray token = request.value(QByteArrayLiteral("X-Corvantis-Token"));
    return token.size() == token_.size() && CRYPTO_memcmp(token.constData(), token_.constData(), size_t(token.size())) == 0;
}

QHttpServerResponse HelperServer::guarded(const QHttpServerRequest &request,
                                          QHttpServerResponse (HelperServer::*handler)(const QJsonObject &body)) {
    const QString path = request.url().path();
    if (!authorised(request)) {
        qWarning("helper: %s refused: wrong host or token", qPrintable(path));
        return plain("forbidden", QHttpServerResponse::StatusCode::Forbidden);
    }
    QJsonObject body;
    if (!request.body().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body());
        if (!doc.isObject()) return plain("body is not a JSON object", QHttpServerResponse::StatusCode::BadRequest);
        body = doc.object();
    }
    qInfo("helper: %s", qPrintable(path));
    return (this->*handler)(body);
}

QHttpServerResponse HelperServer::startSingbox(const QJsonObject &body) {
    const auto match = allowList_->matchCoreLaunch(body.value(QStringLiteral("cmd")).toString());
    if (!match) {
        qWarning("helper: startSingbox refused: not an allowed core command line");
        return plain("command not allowed", QHttpServerResponse::StatusCode::Forbidden);
    }
    core_->start(match->argv, options_.dir);
    return QHttpServerResponse(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("started")}});
}

QHttpServerResponse HelperServer::stopSingbox(const QJsonObject &) {
    core_->stop();
    return QHttpServerResponse(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("stopped")}});
}

QHttpServerResponse HelperServer::info(const QJsonObject &) {
    return QHttpServerResponse(QJsonObject{
        {QStringLiteral("mode"), QStringLiteral("service-mode")},
        {QStringLiteral("singboxStatus"), core_->isRunning() ? QStringLiteral("running") : QStringLiteral("stopped")},
        {QStringLiteral("lastError"), core_->lastError()},
    });
}

QHttpServerResponse HelperServer::macCmd(const QJsonObject &body) {
    const auto match = allowList_->matchMacCmd(body.value(QStringLiteral("cmd")).toString());
    if (!match) {
        qWarning("helper: macCmd refused: not an allowed command");
        return plain("command not allowed", QHttpServerResponse::StatusCode::Forbidden);
    }
    if (match->action == CommandAllowList::Action::DnsChange) {
        // By default the machine's DNS is never touched: the change is only written down.
        if (!recordDnsCommand(match->argv))
            return QHttpServerResponse(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QStringLiteral("cannot write the DNS log")}});
        if (!options_.applyDns)
            return QHttpServerResponse(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QString()}});
        QStringList argv = match->argv;
        argv[0] = resolvectlProgram();
        return QHttpServerResponse(runCommand(argv));
    }
    return QHttpServerResponse(runCommand(match->argv));
}

QJsonObject HelperServer::runCommand(const QStringList &argv) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(options_.dir);
    process.start(argv.first(), argv.mid(1));
    if (!process.waitForStarted(5000))
        return {{QStringLiteral("code"), -1}, {QStringLiteral("msg"), process.errorString()}};
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {{QStringLiteral("code"), -1}, {QStringLiteral("msg"), QStringLiteral("timed out")}};
    }
    return {{QStringLiteral("code"), process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1},
            {QStringLiteral("msg"), QString::fromUtf8(process.readAll())}};
}

bool HelperServer::recordDnsCommand(const QStringList &argv) const {
    // One JSON array of words per line: exactly what would have run, word by word.
    QFile log(dnsLogPath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray line = QJsonDocument(QJsonArray::fromStringList(argv)).toJson(QJsonDocument::Compact) + '\n';
    return log.write(line) == line.size();
}

}  // namespace ov::standins
