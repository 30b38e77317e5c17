#pragma once

#include <QLoggingCategory>

namespace ov::host {

// One logging category per area of the host, beside the App's (orvane/utils/log.h), so a trace
// can be narrowed to one area (QT_LOGGING_RULES="ov.host.*=false;ov.host.dns=true"). Never log
// a secret: no session token, helper token, password or configuration text.
Q_DECLARE_LOGGING_CATEGORY(lcHost)        // ov.host.process: the process itself: one instance, background tasks
Q_DECLARE_LOGGING_CATEGORY(lcApiRequest)  // ov.host.api: service requests and session token renewal
Q_DECLARE_LOGGING_CATEGORY(lcApiList)     // ov.host.apilist: the list of service addresses
Q_DECLARE_LOGGING_CATEGORY(lcProbe)       // ov.host.probe: endpoint probes and speed tests
Q_DECLARE_LOGGING_CATEGORY(lcCore)        // ov.host.core: the core's end and the configuration conversion
Q_DECLARE_LOGGING_CATEGORY(lcDns)         // ov.host.dns: the system DNS and the tunnel link
Q_DECLARE_LOGGING_CATEGORY(lcHelper)      // ov.host.helper: installing and calling the helper service
Q_DECLARE_LOGGING_CATEGORY(lcStore)       // ov.host.store: the host's stored values and files

}  // namespace ov::host
