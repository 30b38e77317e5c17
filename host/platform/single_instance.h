#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ov::host {

// One running instance per user: a second launch tells the first one to reopen, or hands it
// the link it was started with, and ends. One line per launch: "reopen" or "link <url>".
// The socket lives in a folder only the user can enter, and a launch hands over only to a
// server of the same user (SO_PEERCRED): another user who listens first receives nothing.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest line read from a second launch: a link of at most 4 KiB and its prefix.
    static constexpr qsizetype kMaxLine = 4096 + 16;

    // An empty name: no folder of our own for the socket; every launch runs on its own.
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);

    // Who the running instance must be (this user; tests name another).
    void setPeerUid(uint uid) { peerUid_ = uid; }

    // True when this process is the running instance; false after handing over to it (with
    // `link` when not empty).
    bool tryBecomePrimary(const QString &link = {});

    // In the user's runtime folder; without one, in "corvantis-vpn-<uid>" of the temporary
    // folder, created 0700 and used only while it is a folder of this user that nobody else
    // may enter (checked without following links). Empty when neither is.
    static QString defaultName();
    static QString defaultName(const QString &runtimeFolder, const QString &temporaryFolder);

signals:
    void reopenRequested();
    // A second launch's link; only links of ours arrive.
    void linkReceived(const QString &link);

private:
    void readLines(QLocalSocket *socket);

    bool peerIsUs(const QLocalSocket &socket) const;

    QString name_;
    uint peerUid_;
    QLocalServer *server_ = nullptr;
};

}  // namespace ov::host
