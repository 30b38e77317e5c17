/*
 * Serves a fixed set of made-up rule-set files and the list that points to them. Both are built
 * from names(), so a name added there gets its list entry and its own path together. The list is
 * put together once at installation and copied into its handler, while a file's bytes are made for
 * each request.
 */
#include "standins/service/rule_set_routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include "standins/service/service_standin.h"

namespace ov::standins {

QStringList RuleSetRoutes::names() {
    return {QStringLiteral("geosite-google.srs"), QStringLiteral("geosite-meta.srs"), QStringLiteral("geoip-cn.srs"),
            QStringLiteral("geosite-geolocation-cn.srs"), QStringLiteral("geosite-geolocation-!cn.srs"),
            QStringLiteral("adblocksingbox.srs")};
}

QByteArray RuleSetRoutes::bytes(const QString &name) {
    // The length 4 covers the three letters and the byte 3. The name in the text makes each file's
    // bytes differ from the others'.
    return QByteArray("SRS\x03", 4) + "stand-in rule set " + name.toUtf8() + '\n';
}

void RuleSetRoutes::install(ServiceStandin &service) {
    using Access = ServiceStandin::Access;
    QJsonArray entries;
    for (const QString &name : names()) {
        QString tag = name;
        // Drops ".srs", so geoip-cn.srs gets the tag geoip-cn.
        tag.chop(4);
        entries.append(QJsonObject{{"tag", tag},
                                   {"type", "local"},
                                   {"format", "binary"},
                                   {"url", QStringLiteral("rule-set/") + name}});
    }
    const QJsonObject list{{"route", QJsonObject{{"rule_set", entries}}}};
    service.addRoute("GET", QStringLiteral("/rule-set"), Access::Tourist,
                     [list](const ServiceRequest &, const QString &) { return ServiceReply::json(list); });
    for (const QString &name : names()) {
        // The name is captured by value because the handler outlives this loop.
        service.addRoute("GET", QStringLiteral("/rule-set/") + name, Access::Tourist, [name](const ServiceRequest &, const QString &) {
            ServiceReply reply;
            reply.contentType = "application/octet-stream";
            reply.body = bytes(name);
            return reply;
        });
    }
}

}  // namespace ov::standins
