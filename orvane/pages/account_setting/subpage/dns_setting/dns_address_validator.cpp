#include "orvane/pages/account_setting/subpage/dns_setting/dns_address_validator.h"

#include <QRegularExpression>

namespace ov {

namespace {

const char *const kIpv4 = R"(^(\d{1,3}\.){3}\d{1,3}$)";
const char *const kIpv6 =
    R"(^(([0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}|(::)|([0-9a-fA-F]{1,4}:){1,7}:|::([0-9a-fA-F]{1,4}:){1,6}[0-9a-fA-F]{1,4}|([0-9a-fA-F]{1,4}:){1,6}::|([0-9a-fA-F]{1,4}:){1,5}(:[0-9a-fA-F]{1,4}){1,2}|::([0-9a-fA-F]{1,4}:){1,4}(:[0-9a-fA-F]{1,4}){1,3}|([0-9a-fA-F]{1,4}:){1,4}::(:[0-9a-fA-F]{1,4}){1,4}|([0-9a-fA-F]{1,4}:){1,3}(:[0-9a-fA-F]{1,4}){1,5}|::([0-9a-fA-F]{1,4}:){1,2}(:[0-9a-fA-F]{1,4}){1,6}|([0-9a-fA-F]{1,4}:){1,2}::(:[0-9a-fA-F]{1,4}){1,7}|([0-9a-fA-F]{1,4}:){1,7}:|::[0-9a-fA-F]{1,4})$)";
const char *const kScheme =
    R"(^[a-zA-Z][a-zA-Z0-9+\-.]*://(?:[a-zA-Z0-9.-]+|(\d{1,3}\.){3}\d{1,3}|(\[([0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}\]))(:\d+)?(/.*)?$)";

}  // namespace

bool DnsAddressValidator::isValidIpAddress(const QString &text) {
    if (text == QLatin1String("local")) return true;
    // Whole-text matches; \d stays ASCII (no Unicode properties).
    static const QRegularExpression forms[] = {
        QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(kIpv4))),
        QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(kIpv6))),
        QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(kScheme))),
    };
    for (const QRegularExpression &form : forms) {
        if (form.match(text).hasMatch()) return true;
    }
    return false;
}

}  // namespace ov
