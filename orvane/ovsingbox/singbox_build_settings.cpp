/*
 * Turns build-time macros into Qt strings. QStringLiteral needs a string literal, so a macro that
 * is undefined or expands to something else stops the compilation instead of surfacing at run
 * time.
 */
#include "orvane/ovsingbox/singbox_build_settings.h"

namespace ov {

QString SingboxBuildSettings::defaultHandshakeDomain() { return QStringLiteral(OV_DEFAULT_HANDSHAKE_DOMAIN); }
QString SingboxBuildSettings::connectivityCheckDomain() { return QStringLiteral(OV_CONNECTIVITY_CHECK_DOMAIN); }
QStringList SingboxBuildSettings::cn3Domains() { return {QStringLiteral(OV_CN3_FIRST), QStringLiteral(OV_CN3_SECOND)}; }
QString SingboxBuildSettings::chinaModeDns() { return QStringLiteral(OV_CHINA_MODE_DNS); }
QString SingboxBuildSettings::bttProxyServer() { return QStringLiteral(OV_BTT_PROXY_SERVER); }

}  // namespace ov
