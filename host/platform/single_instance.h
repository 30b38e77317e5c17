#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ov::host {

// One running instance per user: a second launch tells the first one to reopen, or hands it
// the link it was started with, and ends. One line per launch: "reopen" or "link <url>".
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest line read from a second launch: a link of at most 4 KiB and its prefix.
    static constexpr qsizetype kMaxLine = 4096 + 16;

    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);

    // True when this process is the running instance; false after handing over to it (with
    // `link` when not empty).
    bool tryBecomePrimary(const QString &link = {});

    static QString defaultName();

signals:
    void reopenRequested();
    // A second launch's link; only links of ours arrive.
    void linkReceived(const QString &link);

private:
    void readLines(QLocalSocket *socket);

    QString name_;
    QLocalServer *server_ = nullptr;
};

}  // namespace ov::host
