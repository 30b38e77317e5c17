/*
 * Answers TXT lookups from the records kept in the service's data, which are read afresh on every
 * request, so a setRecord call shows in the next answer. A record may be one text or a list of
 * them; both are brought to a list before the answer is built.
 */
#include "standins/service/doh_routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include "standins/service/service_standin.h"

namespace ov::standins {

namespace {

constexpr int kTxt = 16;

}  // namespace

void DohRoutes::install(ServiceStandin &service) {
    using Access = ServiceStandin::Access;
    service.addRoute("GET", kPath, Access::Tourist, [&service](const ServiceRequest &request, const QString &) {
        const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        const QString type = request.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
        // TXT in any letter case and the number 16 are both accepted; an empty name or another
        // type gets a 400.
        if (name.isEmpty() || (type.compare(QLatin1String("TXT"), Qt::CaseInsensitive) != 0 && type != QString::number(kTxt)))
            return ServiceReply::json({{"Status", 1}}, 400);
        const QJsonObject question{{"name", name + QLatin1Char('.')}, {"type", kTxt}};
        // The name must match the stored key exactly. An unknown one gives a one-element list
        // without a string, which the loop skips, so the answer stays empty and Status becomes 3.
        const QJsonValue stored = service.data().value(kRecordsKey).toObject().value(name);
        QJsonArray texts = stored.isArray() ? stored.toArray() : QJsonArray{stored};
        QJsonArray answer;
        for (const QJsonValue &text : texts) {
            if (!text.isString()) continue;
            answer.append(QJsonObject{{"name", name + QLatin1Char('.')},
                                      {"type", kTxt},
                                      {"TTL", 60},
                                      {"data", QLatin1Char('"') + text.toString() + QLatin1Char('"')}});
        }
        QJsonObject reply{{"Status", answer.isEmpty() ? 3 : 0}, {"Question", QJsonArray{question}}};
        if (!answer.isEmpty()) reply.insert("Answer", answer);
        return ServiceReply::json(reply);
    });
}

// A list of texts stored under the name is replaced by this single one; the other names keep
// theirs.
void DohRoutes::setRecord(ServiceStandin &service, const QString &name, const QString &text) {
    QJsonObject records = service.data().value(kRecordsKey).toObject();
    if (text.isEmpty())
        records.remove(name);
    else
        records.insert(name, text);
    service.data().insert(kRecordsKey, records);
}

}  // namespace ov::standins
