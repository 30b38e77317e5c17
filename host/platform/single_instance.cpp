#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

#include "host/platform/url_scheme_handler.h"

namespace ov::host {

QString SingleInstance::defaultName() {
    // In the user's private runtime folder: a name in the shared temporary folder can be taken
    // first by another user, whose server would then receive our launches and end them.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("corvantis-vpn.socket"));
    return QStringLiteral("corvantis-vpn-%1").arg(::getuid());
}

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), name_(name) {}

bool SingleInstance::tryBecomePrimary(const QString &link) {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) {
        probe.write(link.isEmpty() ? QByteArray("reopen\n") : "link " + link.toUtf8() + '\n');
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(name_);  // a stale socket left by a crashed instance
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(name_), qPrintable(server_->errorString()));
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
