#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ov::standins {

class ServiceStandin;

// The service's rule-set list ("GET /rule-set": {"route": {"rule_set": [{..., "url":
// "rule-set/<name>"}]}}) and the files it names ("GET /rule-set/<name>"), binary rule sets made
// up for the stand-in.
struct RuleSetRoutes {
    static QStringList names();
    // The bytes served for `name`: a rule-set header, then text naming the file.
    static QByteArray bytes(const QString &name);
    static void install(ServiceStandin &service);
};

}  // namespace ov::standins
