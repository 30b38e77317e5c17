/*
 * Serves a small HTTP API on the loopback address and turns its requests into starting or stopping
 * the core, reporting its state, or running an allowed command. Bytes pass from onReadyRead()
 * through refusal(), which judges the head alone, to handle(), which parses the JSON and calls the
 * route's handler, and back out through send(). Everything runs on one thread, and handlers block
 * it while they wait for a process, so no other connection is served meanwhile. connections_ is
 * kept in order of waiting time, and drop() frees a Connection at once, so no caller may touch the
 * pointer afterwards.
 */
#include "helper_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "standins/helper/command_allow_list.h"
#include "standins/helper/core_pipe.h"
#include "standins/helper/core_process.h"
#include "standins/helper/request_head.h"
#include "standins/helper/service_folder.h"

namespace ov::standins {

// One caller's place in the request cycle. While `head` is set, `handler` and `bodyLength` belong
// to that same request; without it they are leftovers.
struct HelperServer::Connection {
    QTcpSocket *socket = nullptr;
    QTimer *idle = nullptr;             // the next request must be in whole before it fires
    QByteArray buffer;
    std::optional<RequestHead> head;    // set while its body is awaited
    Handler handler = nullptr;
    qint64 bodyLength = 0;
    bool closing = false;
    bool paused = false;                // answers wait to go out; nothing more is read meanwhile
};

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Status";
    }
}

QString resolvectlProgram() {
    for (const char *path : {"/usr/bin/resolvectl", "/bin/resolvectl"})
        if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    // With neither file there, the usual path is still returned, so that runCommand() answers with
    // the start error.
    return QStringLiteral("/usr/bin/resolvectl");
}

}  // namespace

HelperServer::HelperServer(HelperOptions options, QObject *parent)
    : QObject(parent),
      options_(std::move(options)),
      tcp_(new QTcpServer(this)),
      core_(new CoreProcess(this)),
      refusalReport_(new QTimer(this)) {
    options_.dir = QDir(options_.dir).absolutePath();
    options_.serviceDir = ServiceFolder(options_.serviceDir).path();
    // Built only after both folders are normalised, since the list compares and maps commands by
    // these paths.
    allowList_ = std::make_unique<CommandAllowList>(options_.dir, options_.serviceDir);
    connect(tcp_, &QTcpServer::newConnection, this, &HelperServer::onNewConnection);
    refusalReport_->setSingleShot(true);
    connect(refusalReport_, &QTimer::timeout, this, [this] {
        // The count goes back to zero here, so each report covers only the refusals since the last
        // one.
        qWarning("helper: %d request(s) refused: wrong host or token", std::exchange(refused_, 0));
    });
}

HelperServer::~HelperServer() {
    shutdown();
    while (!connections_.empty()) drop(connections_.front().get());
}

quint16 HelperServer::port() const { return tcp_->serverPort(); }

qint64 HelperServer::pendingOutput() const {
    qint64 total = 0;
    for (const auto &c : connections_) total += c->socket->bytesToWrite();
    return total;
}

QString HelperServer::dnsLogPath() const { return ServiceFolder(options_.serviceDir).filePath(kDnsLogFile); }

bool HelperServer::start(QString *error) {
    const ServiceFolder folder(options_.serviceDir);
    if (!folder.check(error)) return false;
    token_ = ServiceFolder::readSmallFile(folder.filePath(kTokenFile), 256).value_or(QByteArray()).trimmed();
    // An empty token would equal an empty header value in authorised(), so the server does not
    // start with one.
    if (token_.isEmpty()) {
        *error = QStringLiteral("no token in %1").arg(folder.filePath(kTokenFile));
        return false;
    }
    // With port 0 the system picks a free port; port() then tells the real one, which authorised()
    // also expects in "Host".
    if (!tcp_->listen(QHostAddress::LocalHost, options_.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(options_.port).arg(tcp_->errorString());
        return false;
    }
    return true;
}

void HelperServer::shutdown() { core_->stop(); }

void HelperServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = tcp_->nextPendingConnection()) {
        // A full house gives way to the newcomer: the connection that has waited longest goes.
        while (!connections_.empty() && int(connections_.size()) >= options_.maxConnections)
            drop(connections_.front().get());
        auto connection = std::make_unique<Connection>();
        Connection *c = connection.get();
        c->socket = socket;
        // Qt takes no more from the kernel than one request can hold.
        socket->setReadBufferSize(options_.maxHead + 4 + options_.maxBody);
        // A child of the socket, so it is deleted with it.
        c->idle = new QTimer(socket);
        c->idle->setSingleShot(true);
        connect(c->idle, &QTimer::timeout, this, [this, c] { drop(c); });
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] { drop(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            // Requests already in the buffer bring no new readyRead, so reading must be taken up
            // again from here once enough has gone out.
            if (c->paused && c->socket->bytesToWrite() <= options_.maxPendingOutput) {
                c->paused = false;
                onReadyRead(c);
            }
        });
        connections_.push_back(std::move(connection));
        c->idle->start(options_.idleTimeout);
        // Bytes that came before readyRead was connected would otherwise wait for the next ones.
        if (socket->bytesAvailable() > 0) onReadyRead(c);
    }
}

void HelperServer::drop(Connection *connection) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [connection](const auto &c) { return c.get() == connection; });
    // The timer, the socket and the cap can each ask for the same connection. The pointer is only
    // compared, so a repeated call with one already gone does nothing.
    if (it == connections_.end()) return;
    std::unique_ptr<Connection> owned = std::move(*it);
    connections_.erase(it);
    // Must come before abort(), which emits disconnected() and would lead straight back here.
    owned->socket->disconnect(this);
    owned->idle->stop();
    owned->socket->abort();
    // We may be inside one of this socket's own signals, so it is deleted later, from the event
    // loop.
    owned->socket->deleteLater();
}

// Answers as many whole requests as have arrived, one per turn of the loop, and returns when more
// bytes are needed. The unfinished part stays in `buffer`, and `head` tells the next call whether
// a head or a body is awaited.
void HelperServer::onReadyRead(Connection *c) {
    if (c->closing) {
        c->socket->readAll();  // what follows a refused request is never looked at
        return;
    }
    // The largest head, its blank line and the largest body: 8192 + 4 + 4096 = 12292 bytes with
    // the default options.
    const qsizetype limit = options_.maxHead + 4 + options_.maxBody;
    for (;;) {
        // A caller that does not read its answers gets none more until they are out.
        if (c->socket->bytesToWrite() > options_.maxPendingOutput) {
            c->paused = true;
            return;
        }
        if (c->buffer.size() < limit) c->buffer += c->socket->read(limit - c->buffer.size());
        if (!c->head) {
            const qsizetype end = c->buffer.indexOf("\r\n\r\n");
            // The second test catches a head whose end has not come yet; without it the caller
            // could keep us collecting up to the whole limit.
            if (end > options_.maxHead || (end < 0 && c->buffer.size() > options_.maxHead))
                return send(c, {431, "text/plain", "request head too large\n"}, true);
            if (end < 0) return;
            const std::optional<RequestHead> head = RequestHead::parse(c->buffer.first(end));
            c->buffer.remove(0, end + 4);
            if (!head) return send(c, {400, "text/plain", "bad request\n"}, true);
            Handler handler = nullptr;
            // Refusals close the connection: the body is left unread, and on a kept connection it
            // would be parsed as the next head.
            if (const std::optional<Reply> refused = refusal(*head, &handler)) return send(c, *refused, true);
            c->head = head;
            c->handler = handler;
            // refusal() has let through only heads with a length, and one within maxBody, so the
            // value exists and the body fits the buffer.
            c->bodyLength = *head->contentLength();
        }
        if (c->buffer.size() < c->bodyLength) return;
        const QByteArray body = c->buffer.first(c->bodyLength);
        c->buffer.remove(0, c->bodyLength);
        // Cleared before the answer, so the next turn looks for a new head in what is left of the
        // buffer.
        const RequestHead head = *std::exchange(c->head, std::nullopt);
        const bool close = head.wantsClose();
        send(c, handle(head.path, c->handler, body), close);
        if (close) return;
    }
}

void HelperServer::countRefusal() {
    // Whoever floods us fills no disk: a count at most once an interval, never their text.
    ++refused_;
    // The first refusal after a quiet time starts the timer and later ones only add to the count:
    // 30 within one interval give a single line saying 30.
    if (!refusalReport_->isActive()) refusalReport_->start(options_.refusalLogInterval);
}

// Checks in a fixed order: caller (403), path and method (404), a length present (411), its size
// (413). `handler` is meaningful only when nothing is returned.
std::optional<HelperServer::Reply> HelperServer::refusal(const RequestHead &head, Handler *handler) {
    // Who asks comes first: a stranger learns nothing, not even which paths exist.
    if (!authorised(head)) {
        countRefusal();
        return Reply{403, "text/plain", "forbidden\n"};
    }
    static const QList<QPair<QByteArray, Handler>> routes{
        {"/startSingbox", &HelperServer::startSingbox},
        {"/stopSingbox", &HelperServer::stopSingbox},
        {"/info", &HelperServer::info},
        {"/macCmd", &HelperServer::macCmd},
    };
    *handler = nullptr;
    for (const auto &[path, h] : routes)
        if (head.path == path) *handler = h;
    // A known path with another method is answered like an unknown one.
    if (!*handler || head.method != "POST") return Reply{404, "text/plain", "not found\n"};
    const std::optional<qint64> length = head.contentLength();
    if (!length) return Reply{411, "text/plain", "a body needs one Content-Length\n"};
    // A body of exactly maxBody passes: 4096 bytes by default, while 4097 are refused.
    if (*length > options_.maxBody) return Reply{413, "text/plain", "body too large\n"};
    return std::nullopt;
}

bool HelperServer::authorised(const RequestHead &head) const {
    // Only a caller that can read the token file may talk to us; the Host check keeps web pages
    // out through DNS rebinding.
    const QList<QByteArray> hosts = head.values("Host");
    const QList<QByteArray> tokens = head.values("X-Corvantis-Token");
    // Exactly one "Host" and one token are accepted, so there is never a choice between two
    // differing values. The address must be written in numbers: "localhost" does not match.
    if (hosts.size() != 1 || hosts.first() != "127.0.0.1:" + QByteArray::number(port())) return false;
    if (tokens.size() != 1) return false;
    const QByteArray &token = tokens.first();
    // CRYPTO_memcmp takes the same time wherever the bytes differ, but needs equal lengths, so the
    // sizes are compared first.
    return token.size() == token_.size() && CRYPTO_memcmp(token.constData(), token_.constData(), size_t(token.size())) == 0;
}

HelperServer::Reply HelperServer::handle(const QByteArray &path, Handler handler, const QByteArray &body) {
    QJsonObject object;
    // No body at all counts as an empty object, which suits the routes that read nothing from it.
    if (!body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!doc.isObject()) return {400, "text/plain", "body is not a JSON object\n"};
        object = doc.object();
    }
    // The path equals one of the fixed routes by now, so logging it brings in no text of the
    // caller's.
    qInfo("helper: %s", path.constData());
    return (this->*handler)(object);
}

void HelperServer::send(Connection *c, const Reply &reply, bool close) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // On a connection that stays open, this length is all that tells the caller where the answer
    // ends.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    c->socket->write(out + reply.body);
    if (close) {
        c->closing = true;
        c->buffer.clear();
        // The connection may be dropped from within this call, so `c` is not used after it, and
        // callers return right after a closing send().
        c->socket->disconnectFromHost();  // after the answer is out; `disconnected` drops it
        return;
    }
    // Answered: the idle time starts again, and it is now the newest connection.
    c->idle->start(options_.idleTimeout);
    const auto it = std::find_if(connections_.begin(), connections_.end(), [c](const auto &o) { return o.get() == c; });
    // Moves the list node to the end without moving the Connection, so the pointers held by the
    // signal handlers stay valid and the front stays the one to push out.
    if (it != connections_.end()) connections_.splice(connections_.end(), connections_, it);
}

HelperServer::Reply HelperServer::json(const QJsonObject &object) {
    return {200, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Relies on word positions that the launch rules must keep: 3 is the configuration pipe, 5 the
// working folder.
HelperServer::Reply HelperServer::startSingbox(const QJsonObject &body) {
    const auto match = allowList_->matchCoreLaunch(body.value(QStringLiteral("cmd")).toString());
    if (!match) {
        qWarning("helper: startSingbox refused: not an allowed core command line");
        return {403, "text/plain", "command not allowed\n"};
    }
    // The core reads the pipe checked here and works in our folder, whatever the caller named.
    const int pipe = CorePipe::open(match->argv.at(3));
    if (pipe < 0) {
        qWarning("helper: startSingbox refused: the configuration pipe is not the user's named pipe");
        return {403, "text/plain", "command not allowed\n"};
    }
    QStringList argv = match->argv;
    // The core keeps the descriptor under the same number, so pipe 17 becomes "/dev/fd/17" and the
    // caller's path is not looked up a second time.
    argv[3] = QStringLiteral("/dev/fd/%1").arg(pipe);
    argv[5] = options_.serviceDir;
    // Ends a core that is already running. The child has its own copy of the descriptor when this
    // returns, so ours can be closed next.
    core_->start(argv, options_.serviceDir, pipe);
    ::close(pipe);
    return json({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("started")}});
}

HelperServer::Reply HelperServer::stopSingbox(const QJsonObject &) {
    core_->stop();
    return json({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("stopped")}});
}

// A core that failed to start or ended badly shows in "lastError", which stays until the next
// start.
HelperServer::Reply HelperServer::info(const QJsonObject &) {
    return json({
        {QStringLiteral("mode"), QStringLiteral("service-mode")},
        {QStringLiteral("singboxStatus"), core_->isRunning() ? QStringLiteral("running") : QStringLiteral("stopped")},
        {QStringLiteral("lastError"), core_->lastError()},
    });
}

HelperServer::Reply HelperServer::macCmd(const QJsonObject &body) {
    const auto match = allowList_->matchMacCmd(body.value(QStringLiteral("cmd")).toString());
    if (!match) {
        qWarning("helper: macCmd refused: not an allowed command");
        return {403, "text/plain", "command not allowed\n"};
    }
    // Written down before it is run: a change that cannot be recorded is not made.
    if (match->action == CommandAllowList::Action::DnsChange) {
        // By default the machine's DNS is never touched: the change is only written down.
        if (!recordDnsCommand(match->argv))
            return json({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QStringLiteral("cannot write the DNS log")}});
        // The caller sees what a successful command without output would give.
        if (!options_.applyDns) return json({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QString()}});
        QStringList argv = match->argv;
        argv[0] = resolvectlProgram();
        return json(runCommand(argv));
    }
    return json(runCommand(match->argv));
}

// Answers the exit code with output and errors merged in "msg", or -1 when the command could not
// start, ran out of time or was ended by a signal. It can hold the thread for about 16 seconds: 5
// to start, 10 to run, 1 after the kill.
QJsonObject HelperServer::runCommand(const QStringList &argv) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(options_.serviceDir);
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
    // One JSON array of words per line: exactly what would have run, word by word. Readable by
    // all, like the folder, so the user can see what was asked.
    const QByteArray line = QJsonDocument(QJsonArray::fromStringList(argv)).toJson(QJsonDocument::Compact) + '\n';
    // Compact JSON escapes line breaks within words, so each command stays on its one line.
    return ServiceFolder(options_.serviceDir).append(kDnsLogFile, line, 0644);
}

}  // namespace ov::standins

#include "moc_helper_server.cpp"
