#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ov::host {

// One running instance per user: a second launch tells the first one to reopen and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);

    // True when this process is the running instance; false after handing over to it.
    bool tryBecomePrimary();

    static QString defaultName();

signals:
    void reopenRequested();

private:
    QString name_;
    QLocalServer *server_ = nullptr;
};

}  // namespace ov::host
