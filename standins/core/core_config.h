#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov::standins {

// One entry of "outbounds" as far as the controller interface needs it.
struct Outbound {
    QString tag;
    QString type;
    QString server;       // leaf outbounds that reach a server
    quint16 serverPort = 0;
    QString detour;       // the outbound a leaf dials its server through
    QStringList members;  // groups ("selector", "urltest")
    QString now;          // the group's current member

    bool isGroup() const;
    bool isSelector() const;
};

// The parts of a configuration the core stand-in runs on, after the checks the client relies on:
// a tun inbound; the selector groups the client switches with the members it picks; rule and
// rule-set references that resolve; route and dns objects; a controller on a loopback address
// with a secret.
struct CoreConfig {
    QList<Outbound> outbounds;  // configuration order
    QHostAddress controllerAddress;
    quint16 controllerPort = 0;
    QString controllerText;     // "external_controller" as written
    QString secret;

    // `bytes`: the configuration as read. Relative rule-set paths are looked up from the current
    // folder (the core's working directory). On failure `error` holds one line saying why.
    static std::optional<CoreConfig> parse(const QByteArray &bytes, QString *error);

    Outbound *find(const QString &tag);
    const Outbound *find(const QString &tag) const;
};

}  // namespace ov::standins
