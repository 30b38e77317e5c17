// corvantis-service-standin: the service's HTTP API for the demo account, on loopback.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include "standins/service/service_standin.h"

using ov::standins::PathRule;
using ov::standins::ServiceReply;
using ov::standins::ServiceStandin;
using ov::standins::ServiceStandinSettings;

namespace {

// "401", "500", "malformed", "drop" or "slow:<ms>".
std::optional<PathRule> parseRule(const QString &kind) {
    // Starts with no misbehaviour set; each accepted kind fills in just one of reply, drop or
    // delayMs.
    PathRule rule;
    if (kind == QLatin1String("401")) rule.reply = ServiceReply::unauthorized();
    else if (kind == QLatin1String("500")) rule.reply = ServiceReply::serverError();
    else if (kind == QLatin1String("malformed")) rule.reply = ServiceReply::malformed();
    else if (kind == QLatin1String("drop")) rule.drop = true;
    else if (kind.startsWith(QLatin1String("slow:"))) {
        bool ok = false;
        // The 5 skips "slow:", so slow:250 gives a delay of 250 ms, while "slow:", slow:0 and
        // slow:abc are refused.
        rule.delayMs = kind.mid(5).toInt(&ok);
        if (!ok || rule.delayMs <= 0) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return rule;
}

}  // namespace

// Reads the options, sets up the service completely and only then starts listening, so the first
// request already meets the chosen data, rules and version offer. Bad input ends the program with
// 2, a port that can't be used with 1.
int main(int argc, char **argv) {
    // The web base's pictures are drawn with text; no screen is needed for that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvantis-service-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stands in for the service's HTTP API. The cipher key comes from OV_SERVICE_CIPHER_KEY, "
        "else the build's default."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("8640"));
    QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("JSON file with the service's data."),
                                     QStringLiteral("file"));
    QCommandLineOption ruleOption(QStringLiteral("rule"),
                                  QStringLiteral("Misbehave on a path: <path>=401|500|malformed|drop|slow:<ms>. Repeatable."),
                                  QStringLiteral("rule"));
    QCommandLineOption versionOption(QStringLiteral("version-offer"),
                                     QStringLiteral("The update offered: none, optional or forced."), QStringLiteral("offer"));
    parser.addOptions({portOption, fixtureOption, ruleOption, versionOption});
    parser.process(app);

    QTextStream err(stderr);
    ServiceStandinSettings settings;
    const QByteArray key = qgetenv("OV_SERVICE_CIPHER_KEY");
    // An unset or empty variable leaves the key that the settings start with.
    if (!key.isEmpty()) settings.cipherKey = key;
    if (parser.isSet(fixtureOption)) {
        QFile file(parser.value(fixtureOption));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << "\n";
            return 2;
        }
        settings.fixture = QJsonDocument::fromJson(file.readAll()).object();
        // Broken JSON and a top-level array both come out as an empty object, so this one test
        // catches them; a file holding just {} is refused too.
        if (settings.fixture.isEmpty()) {
            err << file.fileName() << " is not a JSON object\n";
            return 2;
        }
    }

    ServiceStandin service(settings);
    // The key's length is checked once here, before a handler has to encipher or decipher
    // anything.
    if (!service.cipher().isValid()) {
        err << "the cipher key must be 16, 24 or 32 bytes\n";
        return 2;
    }
    for (const QString &text : parser.values(ruleOption)) {
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // The first "=" splits the text, so /rule-set=slow:250 delays /rule-set. Without a path
        // before it, as in =500, the rule is refused.
        const auto rule = eq > 0 ? parseRule(text.mid(eq + 1)) : std::nullopt;
        if (!rule) {
            err << "bad rule: " << text << "\n";
            return 2;
        }
        service.setRule(text.left(eq), *rule);
    }
    if (parser.isSet(versionOption)) {
        const auto offer = ServiceStandin::versionOfferNamed(parser.value(versionOption));
        if (!offer) {
            err << "bad version offer: " << parser.value(versionOption) << "\n";
            return 2;
        }
        service.offerVersion(*offer);
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the cast: 65536 would otherwise turn into 0 and quietly mean any
    // free port. The service starts only when both checks pass.
    if (!portOk || port > 65535 || !service.start(quint16(port))) {
        err << "cannot listen on port " << parser.value(portOption) << "\n";
        return 1;
    }
    // Printed once the port is open, since with port 0 the real one is known only then; endl
    // flushes it at once to a reader waiting on a pipe.
    QTextStream(stdout) << "service stand-in listening on " << service.baseUrl() << " (API base " << service.apiBaseUrl()
                        << ")" << Qt::endl;
    return app.exec();
}
