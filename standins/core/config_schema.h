#pragma once

#include <QJsonObject>
#include <QString>

namespace ov::standins {

// The configuration check of the real core, release 1.13, as far as the client's configurations
// reach: every object the client writes (tun inbound, the outbound types it uses, DNS servers and
// rules, route rules and rule sets, the controller) is decoded with unknown fields refused and
// each value's kind checked; removed and deprecated formats are refused; every tag a field names
// must exist; a DNS server given by name needs its own resolver or a detour; groups need members;
// no outbound may depend on itself through members and detours. On failure `error` holds one
// line in the core's style, naming the field.
class ConfigSchema {
public:
    static bool check(const QJsonObject &root, QString *error);
};

}  // namespace ov::standins
