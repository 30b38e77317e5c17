/*
 * Checks a JSON configuration in two passes and reports the first problem found as text. The first
 * pass compares objects with tables that map field names to kinds, refusing unknown names and
 * wrong kinds. The second follows the tags that tie outbounds, DNS servers, rule sets and rules
 * together, then looks for dependency loops. The helpers throw at the first mismatch, and
 * ConfigSchema::check turns that into a false result with a message. The second pass reads values
 * through conversions that yield empty results for a wrong type, so it depends on the first having
 * run.
 */
#include "config_schema.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace ov::standins {

namespace {

// Carries the finished message, location included, from fail up to ConfigSchema::check, where it
// is caught.
struct SchemaFailure {
    QString text;
};

// A kind selects the check in checkValue and, through goType, the type named in a refusal. A new
// kind needs its own case in checkValue: that switch has no default, so a value of an unhandled
// kind would pass unchecked.
enum class Kind {
    Text,
    Bool,
    Port,         // 0-65535
    Whole,        // a non-negative whole number
    Duration,     // Go duration text ("5s", "1m30s")
    Texts,        // a text or a list of texts
    Prefixes,     // a CIDR text or a list of them
    Ports,        // a port or a list of ports
    QueryTypes,   // a type name or number, or a list of them
    Resolver,     // a DNS server tag, or {"server", ...}
    Tls,          // outbound TLS object
    Transport,    // V2Ray transport object
    Object,       // any object (contents not the client's)
    RuleList,     // a list of rule objects (logical rules)
};

using Fields = QHash<QString, Kind>;

// Where both tables define a field the right-hand kind wins, because QHash::insert overwrites
// existing keys. The left table is taken by value, so the shared static tables stay unchanged.
Fields operator+(Fields a, const Fields &b) {
    a.insert(b);
    return a;
}

QString quote(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Does not return, so the code after a failed check can assume the value is good. An empty
// `where`, used for the root object and for dependency loops, leaves out the location prefix.
[[noreturn]] void fail(const QString &where, const QString &what) {
    throw SchemaFailure{where.isEmpty() ? what : where + QStringLiteral(": ") + what};
}

// These names appear only in messages. A resolver, TLS or transport value that is not an object is
// reported as "struct", because checkObject passes Kind::Object for it.
QString goType(Kind kind) {
    switch (kind) {
    case Kind::Text: return QStringLiteral("string");
    case Kind::Bool: return QStringLiteral("bool");
    case Kind::Port: return QStringLiteral("uint16");
    case Kind::Whole: return QStringLiteral("uint32");
    case Kind::Duration: return QStringLiteral("badoption.Duration");
    case Kind::Texts: return QStringLiteral("badoption.Listable[string]");
    case Kind::Prefixes: return QStringLiteral("badoption.Listable[netip.Prefix]");
    case Kind::Ports: return QStringLiteral("badoption.Listable[uint16]");
    case Kind::QueryTypes: return QStringLiteral("badoption.Listable[option.DNSQueryType]");
    case Kind::Resolver: return QStringLiteral("option.DomainResolveOptions");
    case Kind::RuleList: return QStringLiteral("[]option.Rule");
    default: return QStringLiteral("struct");
    }
}

// A missing value is of type Undefined and also ends up as "null". A configuration without
// "inbounds" is therefore refused as null where a list was expected.
QString jsonKind(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    default: return QStringLiteral("null");
    }
}

[[noreturn]] void wrongKind(const QString &where, Kind kind, const QJsonValue &v) {
    fail(where, QStringLiteral("json: cannot unmarshal %1 into Go value of type %2").arg(jsonKind(v), goType(kind)));
}

// A value that is not a number becomes -1 and fails the range test. The range is tested before the
// cast, so the cast to qint64 cannot overflow for the limits used here. 443 passes; 443.5 is cut
// to 443, differs from the original and fails.
bool isWhole(const QJsonValue &v, double max) {
    const double d = v.toDouble(-1);
    return v.isDouble() && d >= 0 && d <= max && d == double(qint64(d));
}

// One or more number and unit pairs with nothing between them: "1m30s" is read as "1m" and "30s".
// "0" is the one text accepted without a unit, so "5" is refused, as is a signed duration.
bool isDuration(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(\\.[0-9]+)?(ns|us|µs|ms|s|m|h))+$"));
    return text == QLatin1String("0") || pattern.match(text).hasMatch();
}

// parseSubnet returns a prefix length of -1 for text it cannot read. A bare address gets its full
// length, 32 or 128, and so passes without a slash.
bool isPrefix(const QString &text) { return QHostAddress::parseSubnet(text).second >= 0; }

// Names are compared in upper case, so "aaaa" passes as well as "AAAA", and so does a plain number
// up to 65535.
bool isQueryType(const QJsonValue &v) {
    static const QSet<QString> names = {"A", "AAAA", "CNAME", "MX", "NS", "PTR", "SOA", "SRV", "TXT", "HTTPS", "SVCB", "ANY"};
    return isWhole(v, 65535) || (v.isString() && names.contains(v.toString().toUpper()));
}

// A single value is treated as a list of one, so both spellings go through the same test. The
// index appears in the message only when a list was written: "port": [80, "x"] is refused at
// port[1], while "port": "x" is refused at port. An empty list passes.
void checkListable(const QString &where, Kind kind, const QJsonValue &v, const std::function<bool(const QJsonValue &)> &ok) {
    const QJsonArray items = v.isArray() ? v.toArray() : QJsonArray{v};
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!ok(items.at(i))) wrongKind(v.isArray() ? QStringLiteral("%1[%2]").arg(where).arg(i) : where, kind, items.at(i));
}

// Declared ahead because checkValue and checkObject call each other for nested objects.
void checkObject(const QString &where, const QJsonValue &value, const Fields &fields);

// Serves both the object form of a resolver and the "resolve" route action, so a field added here
// becomes valid in both places.
const Fields &resolverFields() {
    static const Fields f = {{"server", Kind::Text}, {"strategy", Kind::Text}, {"disable_cache", Kind::Bool},
                             {"rewrite_ttl", Kind::Whole}, {"client_subnet", Kind::Text}};
    return f;
}

// The contents of "ech", "utls" and "reality" are not looked into: those three just have to be
// objects.
const Fields &tlsFields() {
    static const Fields f = {
        {"enabled", Kind::Bool}, {"disable_sni", Kind::Bool}, {"server_name", Kind::Text}, {"insecure", Kind::Bool},
        {"alpn", Kind::Texts}, {"min_version", Kind::Text}, {"max_version", Kind::Text}, {"cipher_suites", Kind::Texts},
        {"curve_preferences", Kind::Texts}, {"certificate", Kind::Texts}, {"certificate_path", Kind::Text},
        {"certificate_public_key_sha256", Kind::Texts}, {"fragment", Kind::Bool}, {"fragment_fallback_delay", Kind::Duration},
        {"record_fragment", Kind::Bool}, {"ech", Kind::Object}, {"utls", Kind::Object}, {"reality", Kind::Object}};
    return f;
}

// One table covers all transports, so a field is accepted whatever "type" says.
const Fields &transportFields() {
    static const Fields f = {{"type", Kind::Text}, {"service_name", Kind::Text}, {"idle_timeout", Kind::Duration},
                             {"ping_timeout", Kind::Duration}, {"permit_without_stream", Kind::Bool},
                             {"host", Kind::Texts}, {"path", Kind::Text}, {"method", Kind::Text}, {"headers", Kind::Object},
                             {"max_early_data", Kind::Whole}, {"early_data_header_name", Kind::Text}};
    return f;
}

// Returns normally when the value fits its kind and throws otherwise. `where` is already the full
// path of the value; nested kinds hand it on to checkObject, so an unknown field "x" in the TLS
// part of the first outbound is reported at outbounds[0].tls.
void checkValue(const QString &where, Kind kind, const QJsonValue &v) {
    switch (kind) {
    case Kind::Text:
        if (!v.isString()) wrongKind(where, kind, v);
        break;
    case Kind::Bool:
        if (!v.isBool()) wrongKind(where, kind, v);
        break;
    case Kind::Port:
        if (!isWhole(v, 65535)) wrongKind(where, kind, v);
        break;
    case Kind::Whole:
        // The limit is the largest 32-bit unsigned number, in line with the "uint32" that goType
        // names.
        if (!isWhole(v, 4294967295.0)) wrongKind(where, kind, v);
        break;
    case Kind::Duration:
        // The type is tested before the text, since toString on a number would give an empty text
        // and the wrong message. The number 5 is refused as a wrong kind, the text "5" as an
        // invalid duration.
        if (!v.isString()) wrongKind(where, kind, v);
        if (!isDuration(v.toString())) fail(where, QStringLiteral("time: invalid duration %1").arg(quote(v.toString())));
        break;
    case Kind::Texts:
        checkListable(where, kind, v, [](const QJsonValue &x) { return x.isString(); });
        break;
    case Kind::Prefixes:
        checkListable(where, kind, v, [](const QJsonValue &x) { return x.isString() && isPrefix(x.toString()); });
        break;
    case Kind::Ports:
        checkListable(where, kind, v, [](const QJsonValue &x) { return isWhole(x, 65535); });
        break;
    case Kind::QueryTypes:
        checkListable(where, kind, v, isQueryType);
        break;
    case Kind::Resolver:
        // A plain text is a DNS server tag; whether that server exists is settled later, in
        // checkReferences.
        if (!v.isString()) checkObject(where, v, resolverFields());
        break;
    case Kind::Tls:
        checkObject(where, v, tlsFields());
        break;
    case Kind::Transport:
        checkObject(where, v, transportFields());
        break;
    case Kind::Object:
        if (!v.isObject()) wrongKind(where, kind, v);
        break;
    case Kind::RuleList:
        // Just the array is tested here. The fields of an entry depend on its type or action, and
        // checkTypedList tests them for the lists that checkSchema hands to it.
        if (!v.isArray()) wrongKind(where, kind, v);
        break;
    }
}

// Unknown fields are refused, known ones must have their kind.
void checkObject(const QString &where, const QJsonValue &value, const Fields &fields) {
    // This must come first: toObject on another type gives an empty object, which would pass the
    // loop below without a single check.
    if (!value.isObject()) wrongKind(where, Kind::Object, value);
    const QJsonObject object = value.toObject();
    // QJsonObject iterates in key order, so of several bad fields the first by name is reported,
    // not the first as written. Absent fields are not noticed: a table says what may appear, not
    // what must.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto field = fields.constFind(it.key());
        // fail throws, so the end iterator is never dereferenced in the next step.
        if (field == fields.cend()) fail(where, QStringLiteral("json: unknown field %1").arg(quote(it.key())));
        checkValue(where + QLatin1Char('.') + it.key(), *field, it.value());
    }
}

// Shared by the outbounds that connect somewhere and by several DNS server types. Here "detour" is
// only a text; checkDial later tests that it names an outbound.
const Fields &dialFields() {
    static const Fields f = {
        {"detour", Kind::Text}, {"bind_interface", Kind::Text}, {"inet4_bind_address", Kind::Text},
        {"inet6_bind_address", Kind::Text}, {"bind_address_no_port", Kind::Bool}, {"protect_path", Kind::Text},
        {"routing_mark", Kind::Whole}, {"reuse_addr", Kind::Bool}, {"netns", Kind::Text}, {"connect_timeout", Kind::Duration},
        {"tcp_fast_open", Kind::Bool}, {"tcp_multi_path", Kind::Bool}, {"disable_tcp_keep_alive", Kind::Bool},
        {"tcp_keep_alive", Kind::Duration}, {"tcp_keep_alive_interval", Kind::Duration}, {"udp_fragment", Kind::Bool},
        {"domain_resolver", Kind::Resolver}, {"network_strategy", Kind::Text}, {"network_type", Kind::Texts},
        {"fallback_network_type", Kind::Texts}, {"fallback_delay", Kind::Duration}};
    return f;
}

const Fields &typeAndTag() {
    static const Fields f = {{"type", Kind::Text}, {"tag", Kind::Text}};
    return f;
}

// Keyed by the outbound's "type". A type missing from this table is refused as unknown, and a
// field missing from its entry as an unknown field.
const QHash<QString, Fields> &outboundTypes() {
    static const QHash<QString, Fields> types = [] {
        // The base for outbounds that connect to a given server: identity, dial options, address
        // and port. Each such type below adds just its own fields.
        const Fields server = typeAndTag() + dialFields() + Fields{{"server", Kind::Text}, {"server_port", Kind::Port}};
        QHash<QString, Fields> t;
        t.insert("direct", typeAndTag() + dialFields());
        t.insert("block", typeAndTag());
        // Groups select among other outbounds and do not dial, so they lack the dial fields: a
        // "detour" in a "selector" or "urltest" is refused as unknown.
        t.insert("selector", typeAndTag() + Fields{{"outbounds", Kind::Texts}, {"default", Kind::Text},
                                                   {"interrupt_exist_connections", Kind::Bool}});
        t.insert("urltest", typeAndTag() + Fields{{"outbounds", Kind::Texts}, {"url", Kind::Text}, {"interval", Kind::Duration},
                                                  {"tolerance", Kind::Whole}, {"idle_timeout", Kind::Duration},
                                                  {"interrupt_exist_connections", Kind::Bool}});
        t.insert("socks", server + Fields{{"version", Kind::Text}, {"username", Kind::Text}, {"password", Kind::Text},
                                          {"network", Kind::Text}, {"udp_over_tcp", Kind::Object}});
        t.insert("anytls", server + Fields{{"password", Kind::Text}, {"idle_session_check_interval", Kind::Duration},
                                           {"idle_session_timeout", Kind::Duration}, {"min_idle_session", Kind::Whole},
                                           {"tls", Kind::Tls}});
        t.insert("vless", server + Fields{{"uuid", Kind::Text}, {"flow", Kind::Text}, {"network", Kind::Text},
                                          {"tls", Kind::Tls}, {"packet_encoding", Kind::Text}, {"multiplex", Kind::Object},
                                          {"transport", Kind::Transport}});
        t.insert("hysteria2", server + Fields{{"server_ports", Kind::Texts}, {"hop_interval", Kind::Duration},
                                              {"up_mbps", Kind::Whole}, {"down_mbps", Kind::Whole}, {"obfs", Kind::Object},
                                              {"password", Kind::Text}, {"network", Kind::Text}, {"tls", Kind::Tls},
                                              {"brutal_debug", Kind::Bool}});
        return t;
    }();
    return types;
}

const QHash<QString, Fields> &dnsServerTypes() {
    static const QHash<QString, Fields> types = [] {
        // The base for servers reached over the network. "udp" and "tcp" use it unchanged, "tls"
        // and "quic" add the TLS object, and the two HTTP types add a path and headers as well.
        const Fields remote = typeAndTag() + dialFields() + Fields{{"server", Kind::Text}, {"server_port", Kind::Port}};
        QHash<QString, Fields> t;
        t.insert("local", typeAndTag() + dialFields() + Fields{{"prefer_go", Kind::Bool}});
        t.insert("udp", remote);
        t.insert("tcp", remote);
        t.insert("tls", remote + Fields{{"tls", Kind::Tls}});
        t.insert("quic", remote + Fields{{"tls", Kind::Tls}});
        t.insert("https", remote + Fields{{"path", Kind::Text}, {"headers", Kind::Object}, {"tls", Kind::Tls}});
        t.insert("h3", remote + Fields{{"path", Kind::Text}, {"headers", Kind::Object}, {"tls", Kind::Tls}});
        t.insert("dhcp", typeAndTag() + dialFields() + Fields{{"interface", Kind::Text}});
        // From here on the types carry no dial fields, so "detour" or "domain_resolver" is refused
        // for them.
        t.insert("fakeip", typeAndTag() + Fields{{"inet4_range", Kind::Prefixes}, {"inet6_range", Kind::Prefixes}});
        t.insert("hosts", typeAndTag() + Fields{{"path", Kind::Texts}, {"predefined", Kind::Object}});
        t.insert("tailscale", typeAndTag() + Fields{{"endpoint", Kind::Text}, {"accept_default_resolvers", Kind::Bool}});
        t.insert("resolved", typeAndTag() + Fields{{"service", Kind::Text}, {"accept_default_resolvers", Kind::Bool}});
        return t;
    }();
    return types;
}

// What a rule can match on, plus "action" itself, since that may stand in a rule of any action.
// Fields that belong to one action live in routeActions and dnsActions and are merged in by
// checkTypedList.
const Fields &ruleMatchFields() {
    static const Fields f = {
        {"type", Kind::Text}, {"inbound", Kind::Texts}, {"ip_version", Kind::Whole}, {"network", Kind::Texts},
        {"auth_user", Kind::Texts}, {"protocol", Kind::Texts}, {"client", Kind::Texts}, {"domain", Kind::Texts},
        {"domain_suffix", Kind::Texts}, {"domain_keyword", Kind::Texts}, {"domain_regex", Kind::Texts},
        {"source_ip_cidr", Kind::Prefixes}, {"source_ip_is_private", Kind::Bool}, {"ip_cidr", Kind::Prefixes},
        {"ip_is_private", Kind::Bool}, {"source_port", Kind::Ports}, {"source_port_range", Kind::Texts}, {"port", Kind::Ports},
        {"port_range", Kind::Texts}, {"process_name", Kind::Texts}, {"process_path", Kind::Texts},
        {"process_path_regex", Kind::Texts}, {"package_name", Kind::Texts}, {"user", Kind::Texts}, {"user_id", Kind::Ports},
        {"clash_mode", Kind::Text}, {"network_type", Kind::Texts}, {"network_is_expensive", Kind::Bool},
        {"network_is_constrained", Kind::Bool}, {"wifi_ssid", Kind::Texts}, {"wifi_bssid", Kind::Texts},
        {"rule_set", Kind::Texts}, {"rule_set_ip_cidr_match_source", Kind::Bool}, {"invert", Kind::Bool},
        {"mode", Kind::Text}, {"rules", Kind::RuleList}, {"action", Kind::Text}};
    return f;
}

// Keyed by "action"; an entry lists just what that action adds to the match fields. "outbound"
// belongs to "route" alone, so a "reject" rule with an "outbound" is refused for an unknown field.
const QHash<QString, Fields> &routeActions() {
    static const QHash<QString, Fields> actions = [] {
        const Fields options = {{"override_address", Kind::Text}, {"override_port", Kind::Port},
                                {"network_strategy", Kind::Text}, {"fallback_delay", Kind::Duration},
                                {"udp_disable_domain_unmapping", Kind::Bool}, {"udp_connect", Kind::Bool},
                                {"udp_timeout", Kind::Duration}, {"tls_fragment", Kind::Bool},
                                {"tls_fragment_fallback_delay", Kind::Duration}, {"tls_record_fragment", Kind::Bool}};
        QHash<QString, Fields> a;
        a.insert("route", options + Fields{{"outbound", Kind::Text}});
        a.insert("route-options", options);
        a.insert("reject", {{"method", Kind::Text}, {"no_drop", Kind::Bool}});
        // An action without fields of its own still needs an entry, or its name would be refused
        // as unknown.
        a.insert("hijack-dns", {});
        a.insert("sniff", {{"sniffer", Kind::Texts}, {"timeout", Kind::Duration}});
        a.insert("resolve", resolverFields());
        return a;
    }();
    return actions;
}

// The DNS counterpart of routeActions. "server" and "strategy" go with "route" only;
// "route-options" accepts the three shared options and nothing more.
const QHash<QString, Fields> &dnsActions() {
    static const QHash<QString, Fields> actions = [] {
        const Fields options = {{"disable_cache", Kind::Bool}, {"rewrite_ttl", Kind::Whole}, {"client_subnet", Kind::Text}};
        QHash<QString, Fields> a;
        a.insert("route", options + Fields{{"server", Kind::Text}, {"strategy", Kind::Text}});
        a.insert("route-options", options);
        a.insert("reject", {{"method", Kind::Text}, {"no_drop", Kind::Bool}});
        a.insert("predefined", {{"rcode", Kind::Text}, {"answer", Kind::Texts}, {"ns", Kind::Texts}, {"extra", Kind::Texts}});
        return a;
    }();
    return actions;
}

// Gives an empty text for a missing key and for a value that is not a text, so callers cannot tell
// these cases from an empty one.
QString textAt(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }

// A list of objects, each checked against the fields its "type" (or "action") selects.
// `kind` names the list's entries in the refusal of an unknown type ("transport type" for DNS
// servers, as the core says).
void checkTypedList(const QString &where, const QJsonValue &list, const QString &selector, const QString &fallback,
                    const QHash<QString, Fields> &types, const Fields &common = {}, const QString &kind = {}) {
    // A missing list arrives as Undefined and is refused here, which makes the list mandatory.
    // Callers with an optional list test for its presence first.
    if (!list.isArray()) wrongKind(where, Kind::RuleList, list);
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        if (!items.at(i).isObject()) wrongKind(at, Kind::Object, items.at(i));
        const QJsonValue chosen = items.at(i).toObject().value(selector);
        // Without this test a selector of the wrong type would take the fallback: a rule with
        // "action": 5 would be checked as a "route" rule.
        if (!chosen.isUndefined() && !chosen.isString()) wrongKind(at + QLatin1Char('.') + selector, Kind::Text, chosen);
        const QString name = chosen.isString() ? chosen.toString() : fallback;
        if (!types.contains(name)) fail(at, QStringLiteral("unknown %1: %2").arg(kind.isEmpty() ? selector : kind, quote(name)));
        // The allowed fields are the common ones plus those of the chosen type. A DNS rule with
        // action "reject", for example, may hold the match fields, "method" and "no_drop".
        checkObject(at, items.at(i), common + types.value(name));
    }
}

// The fields of the one inbound type accepted. Addresses and routes are prefixes, given as one
// CIDR text or a list, while the address and route sets are plain texts.
const Fields &tunFields() {
    static const Fields f = typeAndTag() + Fields{
        {"interface_name", Kind::Text}, {"address", Kind::Prefixes}, {"mtu", Kind::Whole}, {"auto_route", Kind::Bool},
        {"iproute2_table_index", Kind::Whole}, {"iproute2_rule_index", Kind::Whole}, {"auto_redirect", Kind::Bool},
        {"auto_redirect_input_mark", Kind::Text}, {"auto_redirect_output_mark", Kind::Text},
        {"auto_redirect_reset_mark", Kind::Text}, {"auto_redirect_nfqueue", Kind::Whole}, {"exclude_mptcp", Kind::Bool},
        {"loopback_address", Kind::Texts}, {"strict_route", Kind::Bool}, {"route_address", Kind::Prefixes},
        {"route_exclude_address", Kind::Prefixes}, {"route_address_set", Kind::Texts},
        {"route_exclude_address_set", Kind::Texts}, {"endpoint_independent_nat", Kind::Bool}, {"udp_timeout", Kind::Duration},
        {"stack", Kind::Text}, {"include_interface", Kind::Texts}, {"exclude_interface", Kind::Texts},
        {"include_uid", Kind::Ports}, {"include_uid_range", Kind::Texts}, {"exclude_uid", Kind::Ports},
        {"exclude_uid_range", Kind::Texts}, {"platform", Kind::Object}};
    return f;
}

// Checks the top level, then the sections one by one, so the order here decides which of several
// problems is reported. "log" is optional, but "inbounds", "outbounds", "dns" with its "servers",
// "route" and "experimental" must be present, since a missing value is refused like null. Of
// "ntp", "certificate", "endpoints" and "services" only the outer kind is tested.
void checkSchema(const QJsonObject &root) {
    checkObject(QString(), root,
                {{"log", Kind::Object}, {"dns", Kind::Object}, {"ntp", Kind::Object}, {"certificate", Kind::Object},
                 {"endpoints", Kind::RuleList}, {"inbounds", Kind::RuleList}, {"outbounds", Kind::RuleList},
                 {"route", Kind::Object}, {"services", Kind::RuleList}, {"experimental", Kind::Object}});
    if (root.contains("log"))
        checkObject("log", root.value("log"), {{"disabled", Kind::Bool}, {"level", Kind::Text}, {"output", Kind::Text}, {"timestamp", Kind::Bool}});
    const QHash<QString, Fields> inbounds{{"tun", tunFields()}};
    checkTypedList("inbounds", root.value("inbounds"), "type", QString(), inbounds);
    checkTypedList("outbounds", root.value("outbounds"), "type", QString(), outboundTypes());

    // toObject gives an empty object for a wrong type, but the check that follows throws in that
    // case before `dns` is read.
    const QJsonObject dns = root.value("dns").toObject();
    checkObject("dns", root.value("dns"),
                {{"servers", Kind::RuleList}, {"rules", Kind::RuleList}, {"final", Kind::Text}, {"strategy", Kind::Text},
                 {"disable_cache", Kind::Bool}, {"disable_expire", Kind::Bool}, {"independent_cache", Kind::Bool},
                 {"cache_capacity", Kind::Whole}, {"reverse_mapping", Kind::Bool}, {"client_subnet", Kind::Text}});
    const QJsonArray servers = dns.value("servers").toArray();
    // Runs before the typed check so that a server without "type" gets this specific message
    // instead of the one for an unknown transport type.
    for (qsizetype i = 0; i < servers.size(); ++i)
        if (!servers.at(i).toObject().contains("type"))
            fail(QStringLiteral("dns.servers[%1]").arg(i),
                 QStringLiteral("legacy DNS servers is deprecated in sing-box 1.12.0 and will be removed in sing-box 1.14.0"));
    checkTypedList("dns.servers", dns.value("servers"), "type", QString(), dnsServerTypes(), {}, QStringLiteral("transport type"));
    // DNS rules match on everything route rules do and on three more fields, so an addition to
    // ruleMatchFields reaches both.
    const Fields dnsMatch = ruleMatchFields() + Fields{{"query_type", Kind::QueryTypes}, {"ip_accept_any", Kind::Bool},
                                                       {"rule_set_ip_cidr_accept_empty", Kind::Bool}};
    if (dns.contains("rules")) checkTypedList("dns.rules", dns.value("rules"), "action", "route", dnsActions(), dnsMatch);

    const QJsonObject route = root.value("route").toObject();
    checkObject("route", root.value("route"),
                {{"rules", Kind::RuleList}, {"rule_set", Kind::RuleList}, {"final", Kind::Text},
                 {"auto_detect_interface", Kind::Bool}, {"override_android_vpn", Kind::Bool}, {"default_interface", Kind::Text},
                 {"default_mark", Kind::Whole}, {"default_domain_resolver", Kind::Resolver},
                 {"default_network_strategy", Kind::Text}, {"default_network_type", Kind::Texts},
                 {"default_fallback_network_type", Kind::Texts}, {"default_fallback_delay", Kind::Duration},
                 {"find_process", Kind::Bool}});
    // As with DNS rules, a rule without "action" is taken as "route" and may therefore use that
    // action's fields.
    if (route.contains("rules")) checkTypedList("route.rules", route.value("rules"), "action", "route", routeActions(), ruleMatchFields());
    const QHash<QString, Fields> ruleSets{
        {"local", typeAndTag() + Fields{{"format", Kind::Text}, {"path", Kind::Text}}},
        {"remote", typeAndTag() + Fields{{"format", Kind::Text}, {"url", Kind::Text}, {"download_detour", Kind::Text},
                                         {"update_interval", Kind::Duration}}},
        {"inline", typeAndTag() + Fields{{"rules", Kind::RuleList}}}};
    // A rule set without "type" is taken as "inline", so it may hold "rules" but neither "path"
    // nor "url".
    if (route.contains("rule_set")) checkTypedList("route.rule_set", route.value("rule_set"), "type", "inline", ruleSets);

    const QJsonObject experimental = root.value("experimental").toObject();
    checkObject("experimental", root.value("experimental"),
                {{"cache_file", Kind::Object}, {"clash_api", Kind::Object}, {"v2ray_api", Kind::Object}});
    if (experimental.contains("clash_api"))
        checkObject("experimental.clash_api", experimental.value("clash_api"),
                    {{"external_controller", Kind::Text}, {"external_ui", Kind::Text}, {"external_ui_download_url", Kind::Text},
                     {"external_ui_download_detour", Kind::Text}, {"secret", Kind::Text}, {"default_mode", Kind::Text},
                     {"access_control_allow_origin", Kind::Texts}, {"access_control_allow_private_network", Kind::Bool}});
    if (experimental.contains("cache_file"))
        checkObject("experimental.cache_file", experimental.value("cache_file"),
                    {{"enabled", Kind::Bool}, {"path", Kind::Text}, {"cache_id", Kind::Text}, {"store_fakeip", Kind::Bool},
                     {"store_rdrc", Kind::Bool}, {"rdrc_timeout", Kind::Duration}});
}

// Tags of one kind: unique, and every reference must name one.
QSet<QString> tagsOf(const QString &where, const QJsonArray &items) {
    QSet<QString> tags;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString tag = textAt(items.at(i).toObject(), "tag");
        // Entries without a tag are allowed and do not count as duplicates of one another.
        if (tag.isEmpty()) continue;
        // The index is that of the repeated entry: tags a, b, a are refused at [2].
        if (tags.contains(tag)) fail(QStringLiteral("%1[%2]").arg(where).arg(i), QStringLiteral("duplicate tag: ") + quote(tag));
        tags.insert(tag);
    }
    return tags;
}

// `kind` is the noun the message starts with. tagsOf never stores an empty tag, so an empty
// reference is refused like an unknown one.
void needTag(const QSet<QString> &tags, const QString &where, const QString &kind, const QString &tag) {
    if (!tags.contains(tag)) fail(where, QStringLiteral("%1 not found: %2").arg(kind, quote(tag)));
}

// Reads the server tag from either spelling. An object without "server" gives an empty tag, which
// needTag then refuses.
QString resolverServer(const QJsonValue &resolver) {
    return resolver.isString() ? resolver.toString() : resolver.toObject().value("server").toString();
}

bool isAddress(const QString &host) { return QHostAddress().setAddress(host); }

void checkRuleRefs(const QString &where, const QJsonArray &rules, const QString &target, const QSet<QString> &targets,
                   const QString &targetKind, const QSet<QString> &ruleSets) {
    // Serves DNS rules, whose target is "server", and route rules, whose target is "outbound".
    // Both may also name rule sets, which come from the one list under "route".
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        const QJsonObject rule = rules.at(i).toObject();
        const QJsonValue named = rule.value(target);
        // A target is looked up whenever it is present, but required only when the action is
        // absent or "route". {"action": "sniff"} passes without one; an empty rule does not.
        if (named.isString()) needTag(targets, at, targetKind, named.toString());
        else if (textAt(rule, "action").isEmpty() || textAt(rule, "action") == QLatin1String("route"))
            fail(at, QStringLiteral("missing %1").arg(target));
        const QJsonValue sets = rule.value("rule_set");
        // A single text is wrapped into a list of one. If "rule_set" is absent, the one item is
        // not a text and the loop skips it.
        for (const QJsonValue &set : sets.isArray() ? sets.toArray() : QJsonArray{sets})
            if (set.isString()) needTag(ruleSets, at, QStringLiteral("rule-set"), set.toString());
    }
}

// An outbound starts after what it depends on: a group after its members, a dialer after its
// detour. The core refuses a configuration where that order cannot exist, whatever is selected.
void checkOutboundCycles(const QJsonArray &outbounds) {
    // Maps a tag to the tags it needs. Outbounds without a tag share the empty key, but no loop
    // can run through it: empty references have been refused by the time this runs.
    QHash<QString, QStringList> dependencies;
    for (const QJsonValue &value : outbounds) {
        const QJsonObject o = value.toObject();
        QStringList &needs = dependencies[textAt(o, "tag")];
        // Only groups have an "outbounds" list; for other types it reads as empty and adds
        // nothing.
        for (const QJsonValue &member : o.value("outbounds").toArray()) needs << member.toString();
        if (o.contains("detour")) needs << textAt(o, "detour");
    }
    // Marks for a depth-first walk: Open means the tag is on the current path, Done that it and
    // everything below it has been explored. No mark means not yet visited.
    enum class Mark { Open, Done };
    QHash<QString, Mark> marks;
    QStringList path;
    // A std::function rather than a plain lambda, because it calls itself by name.
    std::function<void(const QString &)> visit = [&](const QString &tag) {
        const auto mark = marks.constFind(tag);
        // An outbound used by two groups is met twice without being a loop. Leaving at Done
        // accepts that and avoids walking the same branch again.
        if (mark != marks.cend() && *mark == Mark::Done) return;
        if (mark != marks.cend()) {
            // Reaching an Open tag means it depends on itself. With a needing b, b needing c and c
            // needing b, the path is a, b, c when b returns; cutting it at b's first place gives
            // "b -> c -> b", without the a that merely led there.
            const QStringList loop = path.mid(path.indexOf(tag)) << tag;
            fail(QString(), QStringLiteral("circular outbound dependency: ") + loop.join(QStringLiteral(" -> ")));
        }
        marks.insert(tag, Mark::Open);
        path << tag;
        for (const QString &next : dependencies.value(tag)) visit(next);
        // The path must hold exactly the Open tags, so the tag leaves it just before it is marked
        // Done.
        path.removeLast();
        marks.insert(tag, Mark::Done);
    };
    // Each outbound serves as a starting point, so a loop that nothing else refers to is found
    // too.
    for (const QJsonValue &value : outbounds) visit(textAt(value.toObject(), "tag"));
}

// Collects the tags first, then tests the references made by rules, defaults, outbounds and DNS
// servers, and ends with the loop check. Outbounds, DNS servers and rule sets have separate tag
// sets, so the same tag may occur once in each.
void checkReferences(const QJsonObject &root) {
    const QJsonArray outbounds = root.value("outbounds").toArray();
    const QJsonObject dns = root.value("dns").toObject();
    const QJsonObject route = root.value("route").toObject();
    const QJsonArray servers = dns.value("servers").toArray();
    const QSet<QString> outboundTags = tagsOf("outbounds", outbounds);
    const QSet<QString> serverTags = tagsOf("dns.servers", servers);
    const QSet<QString> ruleSetTags = tagsOf("route.rule_set", route.value("rule_set").toArray());
    // The result is dropped: the call is made for its duplicate check, as no reference to an
    // inbound is tested here.
    tagsOf("inbounds", root.value("inbounds").toArray());

    checkRuleRefs("dns.rules", dns.value("rules").toArray(), "server", serverTags, "DNS server", ruleSetTags);
    checkRuleRefs("route.rules", route.value("rules").toArray(), "outbound", outboundTags, "outbound", ruleSetTags);
    if (dns.contains("final")) needTag(serverTags, "dns.final", "DNS server", textAt(dns, "final"));
    if (route.contains("final")) needTag(outboundTags, "route.final", "outbound", textAt(route, "final"));
    const bool defaultResolver = route.contains("default_domain_resolver");
    if (defaultResolver)
        needTag(serverTags, "route.default_domain_resolver", "DNS server", resolverServer(route.value("default_domain_resolver")));

    QHash<QString, QJsonObject> byTag;
    // Lets checkDial look at the outbound a detour names, not just at whether it exists.
    for (const QJsonValue &o : outbounds) byTag.insert(textAt(o.toObject(), "tag"), o.toObject());
    // Dial fields of outbounds and DNS servers: detour, resolver, and the core's start checks.
    auto checkDial = [&](const QString &at, const QJsonObject &o, bool dnsServer) {
        if (o.contains("detour")) {
            const QString detour = textAt(o, "detour");
            needTag(outboundTags, at, QStringLiteral("outbound"), detour);
            const QJsonObject target = byTag.value(detour);
            // needTag has shown that the target has a tag, and it has a type, so two fields mean
            // nothing else is set. A "direct" outbound with, say, "bind_interface" has three and
            // is accepted as a detour.
            if (textAt(target, "type") == QLatin1String("direct") && target.size() == 2)
                fail(at, QStringLiteral("detour to an empty direct outbound makes no sense"));
        }
        if (o.contains("domain_resolver")) {
            const QString resolver = resolverServer(o.value("domain_resolver"));
            needTag(serverTags, at + ".domain_resolver", "DNS server", resolver);
            // Limited to DNS servers because an outbound may share its tag with the DNS server
            // that resolves for it without depending on itself.
            if (dnsServer && resolver == textAt(o, "tag"))
                fail(at, QStringLiteral("circular DNS server dependency: %1 -> %1").arg(resolver));
        }
        const QString type = textAt(o, "type");
        // An address literal needs no lookup, and neither does a type without "server"; only a
        // host name counts here.
        const bool domainServer = o.contains("server") && !isAddress(textAt(o, "server"));
        // A DNS server never falls back to route.default_domain_resolver: a server given by name
        // names its own resolver, or reaches it through a detour that resolves it.
        if (dnsServer) {
            if (domainServer && !o.contains("detour") && !o.contains("domain_resolver"))
                fail(at, QStringLiteral("missing domain resolver for domain server address"));
            return;
        }
        // "direct" counts even without a "server" field, so it falls under the same resolver rule
        // as an outbound whose server is a host name.
        const bool resolvesName = type == QLatin1String("direct") || domainServer;
        // With a single DNS server there is no choice to make, so a resolver is demanded from two
        // upwards. With two servers and no route default, a "socks" outbound to a host name needs
        // its own "domain_resolver"; one to an address literal does not.
        if (resolvesName && servers.size() > 1 && !defaultResolver && !o.contains("domain_resolver"))
            fail(at, QStringLiteral("missing domain resolver for domain server address; "
                                    "set route.default_domain_resolver or domain_resolver"));
    };
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        const QJsonObject o = outbounds.at(i).toObject();
        const QString type = textAt(o, "type");
        if (type == QLatin1String("selector") || type == QLatin1String("urltest")) {
            // A group starts only with members, each an outbound that exists.
            const QJsonArray members = o.value("outbounds").toArray();
            if (members.isEmpty()) fail(QStringLiteral("initialize outbound[%1]").arg(i), QStringLiteral("missing tags"));
            for (const QJsonValue &member : members)
                needTag(outboundTags, QStringLiteral("initialize outbound[%1]").arg(i), "outbound", member.toString());
            // A group has no dial fields, so checkDial does not apply to it.
            continue;
        }
        if (type == QLatin1String("block")) continue;
        checkDial(QStringLiteral("outbounds[%1]").arg(i), o, false);
    }
    for (qsizetype i = 0; i < servers.size(); ++i)
        checkDial(QStringLiteral("dns.servers[%1]").arg(i), servers.at(i).toObject(), true);
    // Comes last because the walk treats an unknown tag as one without needs; the checks above
    // have already refused members and detours that do not exist.
    checkOutboundCycles(outbounds);
}

}  // namespace

// `error` must point to a string: it is written on failure without a test for null, and left
// untouched on success. Only SchemaFailure is caught, so any other exception passes through to the
// caller.
bool ConfigSchema::check(const QJsonObject &root, QString *error) {
    try {
        checkSchema(root);
        checkReferences(root);
        return true;
    } catch (const SchemaFailure &f) {
        *error = f.text;
        return false;
    }
}

}  // namespace ov::standins
