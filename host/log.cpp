/*
 * Defines the logging categories the header declares; filter rules match the quoted names, so
 * renaming one silently disables rules written for it.
 */
#include "host/log.h"

namespace ov::host {

Q_LOGGING_CATEGORY(lcHost, "ov.host.process")
Q_LOGGING_CATEGORY(lcApiRequest, "ov.host.api")
Q_LOGGING_CATEGORY(lcApiList, "ov.host.apilist")
Q_LOGGING_CATEGORY(lcProbe, "ov.host.probe")
Q_LOGGING_CATEGORY(lcCore, "ov.host.core")
Q_LOGGING_CATEGORY(lcDns, "ov.host.dns")
Q_LOGGING_CATEGORY(lcHelper, "ov.host.helper")
Q_LOGGING_CATEGORY(lcStore, "ov.host.store")

}  // namespace ov::host
