/*
 * Turns the bytes of a JSON configuration into a CoreConfig, or into one line saying what is wrong
 * with it. CoreConfig::parse drives the work: it runs the helpers one after another, and a helper
 * that finds a fault throws a Failure, which parse catches and turns into the error text. The
 * outbounds have to be read first, because the group and route checks look up tags in the list
 * they produce. A config is returned only after every step has passed, so a caller gets no
 * half-filled one.
 */
#include "core_config.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include "config_schema.h"

namespace ov::standins {

namespace {

const QString kSelector = QStringLiteral("selector");
const QString kUrlTest = QStringLiteral("urltest");

// The groups the client switches over the controller and the members it puts into each.
struct RequiredGroup {
    const char *tag;
    QStringList members;
};
const QList<RequiredGroup> &requiredGroups() {
    static const QList<RequiredGroup> groups = {
        {"proxy", {QStringLiteral("proxy-select"), QStringLiteral("proxy-auto"), QStringLiteral("proxy-auto-g")}},
        {"proxy-select", {}},
        {"proxy-auto", {}},
        {"proxy-auto-g", {}},
        {"btt", {QStringLiteral("proxy-btt"), QStringLiteral("direct")}},
        {"cn3", {QStringLiteral("proxy"), QStringLiteral("cnb"), QStringLiteral("direct")}},
        {"detour", {QStringLiteral("iplc"), QStringLiteral("proxy-auto-g"), QStringLiteral("direct")}},
        {"iplc", {}},
    };
    return groups;
}

// Thrown by the checks below and caught in CoreConfig::parse, which puts "decode config: " in
// front, so the text here leaves that out.
struct Failure {
    QString text;
};

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// A key that is absent and a key holding another type fail alike, since value() gives an undefined
// value for an absent key and isObject() is false for both.
QJsonObject objectAt(const QJsonObject &parent, const QString &key) {
    if (!parent.value(key).isObject()) throw Failure{QStringLiteral("missing object %1").arg(quoted(key))};
    return parent.value(key).toObject();
}

QJsonArray listAt(const QJsonObject &parent, const QString &key) {
    if (!parent.value(key).isArray()) throw Failure{QStringLiteral("missing list %1").arg(quoted(key))};
    return parent.value(key).toArray();
}

// The first tun entry ends the search. An entry that is not an object reads as an empty one and
// simply doesn't match.
void checkTunInbound(const QJsonObject &root) {
    for (const QJsonValue &v : listAt(root, QStringLiteral("inbounds")))
        if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("tun")) return;
    throw Failure{QStringLiteral("inbounds: no tun inbound")};
}

// Works in two passes: the first reads each entry and collects the tags, the second checks group
// members against them. A group at index 0 may name an outbound at index 5, so members can't be
// checked before all tags are known.
QList<Outbound> readOutbounds(const QJsonObject &root) {
    QList<Outbound> outbounds;
    QSet<QString> tags;
    const QJsonArray list = listAt(root, QStringLiteral("outbounds"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        Outbound out;
        out.tag = o.value(QStringLiteral("tag")).toString();
        out.type = o.value(QStringLiteral("type")).toString();
        const QString where = QStringLiteral("outbounds[%1]").arg(i);
        // A tag or type that is not a string reads as empty and so fails here too.
        if (!list[i].isObject() || out.tag.isEmpty() || out.type.isEmpty())
            throw Failure{where + QStringLiteral(": an outbound needs a tag and a type")};
        if (tags.contains(out.tag)) throw Failure{where + QStringLiteral(": duplicate tag %1").arg(quoted(out.tag))};
        tags.insert(out.tag);
        if (out.isGroup()) {
            for (const QJsonValue &m : o.value(QStringLiteral("outbounds")).toArray()) out.members << m.toString();
            // The core's own words for a group without members.
            if (out.members.isEmpty()) throw Failure{QStringLiteral("initialize outbound[%1]: missing tags").arg(i)};
            // A member that is not a string was read as an empty string, which this finds.
            if (out.members.contains(QString()))
                throw Failure{where + QStringLiteral(": group %1 needs a list of member tags").arg(quoted(out.tag))};
            const QString preferred = o.value(QStringLiteral("default")).toString();
            // A "default" that is absent or not a member is no error: the group then starts on its
            // first member. first() needs a non-empty list, which the check above has ensured.
            out.now = out.members.contains(preferred) ? preferred : out.members.first();
        } else if (o.contains(QStringLiteral("server"))) {
            out.detour = o.value(QStringLiteral("detour")).toString();
            // A port that is missing or not a whole number, such as the string "443", becomes -1
            // and fails the range check below. That check also keeps the cast to quint16 from
            // cutting off digits.
            const int port = o.value(QStringLiteral("server_port")).toInt(-1);
            out.server = o.value(QStringLiteral("server")).toString();
            if (out.server.isEmpty() || port < 1 || port > 65535)
                throw Failure{where + QStringLiteral(": %1 needs a server and a server_port").arg(quoted(out.tag))};
            out.serverPort = quint16(port);
        }
        outbounds << out;
    }
    for (const Outbound &out : outbounds)
        for (const QString &m : out.members)
            if (!tags.contains(m))
                throw Failure{QStringLiteral("group %1: unknown member %2").arg(quoted(out.tag), quoted(m))};
    return outbounds;
}

// Members beyond the required ones are accepted, and an empty list in the table asks only that the
// selector exists. A urltest group under one of these tags fails, because the client could not
// switch it.
void checkRequiredGroups(const CoreConfig &config) {
    for (const RequiredGroup &g : requiredGroups()) {
        const QString tag = QString::fromLatin1(g.tag);
        const Outbound *group = config.find(tag);
        if (!group || !group->isSelector()) throw Failure{QStringLiteral("missing selector group %1").arg(quoted(tag))};
        for (const QString &m : g.members)
            if (!group->members.contains(m))
                throw Failure{QStringLiteral("selector group %1 lacks member %2").arg(quoted(tag), quoted(m))};
    }
}

void checkRoute(const QJsonObject &root, const CoreConfig &config) {
    const QJsonObject route = objectAt(root, QStringLiteral("route"));
    // Only "route" itself is required. Without "rules" or "rule_set" the array is empty and its
    // loop does nothing.
    const QJsonArray rules = route.value(QStringLiteral("rules")).toArray();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonValue outbound = rules[i].toObject().value(QStringLiteral("outbound"));
        // A rule without a string "outbound" refers to nothing here and passes.
        if (outbound.isString() && !config.find(outbound.toString()))
            throw Failure{QStringLiteral("route.rules[%1]: unknown outbound %2").arg(i).arg(quoted(outbound.toString()))};
    }
    const QJsonArray ruleSets = route.value(QStringLiteral("rule_set")).toArray();
    for (qsizetype i = 0; i < ruleSets.size(); ++i) {
        const QJsonObject set = ruleSets[i].toObject();
        // Other types of rule set are skipped, as only a local one must exist as a file.
        if (set.value(QStringLiteral("type")).toString() != QLatin1String("local")) continue;
        const QString path = set.value(QStringLiteral("path")).toString();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw Failure{QStringLiteral("route.rule_set[%1]: open %2: no such file or directory").arg(i).arg(path)};
    }
}

void readController(const QJsonObject &root, CoreConfig *config) {
    const QJsonObject api = objectAt(objectAt(root, QStringLiteral("experimental")), QStringLiteral("clash_api"));
    config->controllerText = api.value(QStringLiteral("external_controller")).toString();
    config->secret = api.value(QStringLiteral("secret")).toString();
    const QString text = config->controllerText;
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:9090"
    // splits into "[::1]" and "9090". The brackets then go, since QHostAddress takes the bare
    // "::1".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    // Host names such as "localhost" fail as well, because setAddress parses addresses and looks
    // nothing up. Without a colon the whole text would serve as both host and port, hence the test
    // for colon < 0.
    if (colon < 0 || !config->controllerAddress.setAddress(host) || !portOk || port < 1 || port > 65535)
        throw Failure{QStringLiteral("clash_api: external_controller %1 is not an address and port").arg(quoted(text))};
    // The controller switches the user's traffic: it must never be reachable from outside.
    if (!config->controllerAddress.isLoopback())
        throw Failure{QStringLiteral("clash_api: external_controller %1 is not a loopback address").arg(quoted(text))};
    config->controllerPort = quint16(port);
    if (config->secret.isEmpty()) throw Failure{QStringLiteral("clash_api: missing secret")};
}

}  // namespace

bool Outbound::isGroup() const { return type == kSelector || type == kUrlTest; }
bool Outbound::isSelector() const { return type == kSelector; }

// The pointer leads into `outbounds` and is good only until that list changes. In a parsed
// configuration tags are unique, so the first match is the only one.
Outbound *CoreConfig::find(const QString &tag) {
    for (Outbound &o : outbounds)
        if (o.tag == tag) return &o;
    return nullptr;
}

const Outbound *CoreConfig::find(const QString &tag) const { return const_cast<CoreConfig *>(this)->find(tag); }

std::optional<CoreConfig> CoreConfig::parse(const QByteArray &bytes, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON can still have the wrong shape: "[]" parses without error but gets the "not a
    // JSON object" text.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("decode config: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)
                     : QStringLiteral("decode config: not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    try {
        CoreConfig config;
        checkTunInbound(root);
        config.outbounds = readOutbounds(root);
        checkRequiredGroups(config);
        checkRoute(root, config);
        // Called for its exception alone: "dns" must be an object, but its content is not kept.
        objectAt(root, QStringLiteral("dns"));
        readController(root, &config);
        // Runs last, so a configuration that also breaks one of the rules above is reported with
        // that rule's message.
        if (QString schemaError; !ConfigSchema::check(root, &schemaError)) throw Failure{schemaError};
        return config;
    } catch (const Failure &f) {
        *error = QStringLiteral("decode config: ") + f.text;
        return std::nullopt;
    }
}

}  // namespace ov::standins
