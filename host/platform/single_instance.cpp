#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <chrono>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/log.h"
#include "host/platform/url_scheme_handler.h"

namespace ov::host {

namespace {
// A running instance answers at once; a name nobody serves fails at once too.
constexpr std::chrono::milliseconds kPrimaryConnectWait{500};
constexpr std::chrono::milliseconds kLinkWriteWait{1000};
}  // namespace

QString SingleInstance::defaultName() {
    return defaultName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath());
}

QString SingleInstance::defaultName(const QString &runtimeFolder, const QString &temporaryFolder) {
    // In the user's private runtime folder: a name in the shared temporary folder can be taken
    // first by another user, whose server would then receive our launches and end them.
    if (!runtimeFolder.isEmpty()) return QDir(runtimeFolder).filePath(QStringLiteral("corvantis-vpn.socket"));
    const QString folder = QDir(temporaryFolder).filePath(QStringLiteral("corvantis-vpn-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(folder);
    ::mkdir(native.constData(), 0700);  // or it is there already, and checked like any other
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
        qCWarning(lcHost, "single instance: %s is not a private folder of this user; every launch runs on its own",
                  native.constData());
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("corvantis-vpn.socket"));
}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), name_(name), peerUid_(::getuid()) {}

bool SingleInstance::peerIsUs(const QLocalSocket &socket) const {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == peerUid_;
}

bool SingleInstance::tryBecomePrimary(const QString &link) {
    if (name_.isEmpty()) return true;
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(int(kPrimaryConnectWait.count()))) {
        if (!peerIsUs(probe)) {
            // Someone else's server: it gets nothing, and its name is not ours to take over.
            qCWarning(lcHost, "single instance: %s is served by another user; this launch runs on its own",
                      qPrintable(name_));
            return true;
        }
        probe.write(link.isEmpty() ? QByteArray("reopen\n") : "link " + link.toUtf8() + '\n');
        probe.waitForBytesWritten(int(kLinkWriteWait.count()));
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(name_);  // a stale socket left by a crashed instance
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        qCWarning(lcHost, "single instance: cannot listen on %s: %s", qPrintable(name_),
                  qPrintable(server_->errorString()));
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::readLines(QLocalSocket *socket) {
    while (socket->canReadLine()) {
        const QByteArray raw = socket->readLine(kMaxLine + 1);
        if (!raw.endsWith('\n')) {
            // Longer than any line of ours: a cut-off link must not pass for a whole one.
            socket->abort();
            return;
        }
        const QByteArray line = raw.trimmed();
        if (line == "reopen") {
            emit reopenRequested();
        } else if (line.startsWith("link ")) {
            const QString link = QString::fromUtf8(line.mid(5));
            if (UrlSchemeHandler::isOurLink(link)) emit linkReceived(link);
        }
    }
    // A launch sends one short line; anything longer is not one of ours.
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
}

}  // namespace ov::host

#include "moc_single_instance.cpp"
