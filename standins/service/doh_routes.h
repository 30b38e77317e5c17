#pragma once

#include <QString>

namespace ov::standins {

class ServiceStandin;

// A DNS-over-HTTPS resolver in its JSON form, for TXT records only: "GET /resolve?name=&type=TXT"
// answers {"Status": 0, "Answer": [{"name", "type": 16, "TTL", "data": "\"text\""}]} from the
// fixture's "txtRecords" (record name -> text, or list of texts); an unknown name answers
// Status 3 without "Answer".
struct DohRoutes {
    static inline const QString kPath = QStringLiteral("/resolve");
    static inline const QString kRecordsKey = QStringLiteral("txtRecords");
    static void install(ServiceStandin &service);
    // Replaces the texts of `name`; an empty text removes the record.
    static void setRecord(ServiceStandin &service, const QString &name, const QString &text);
};

}  // namespace ov::standins
