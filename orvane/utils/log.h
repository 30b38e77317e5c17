#pragma once

#include <QLoggingCategory>

namespace ov {

// One logging category per area of the App, so a trace a user sends can be narrowed to one area
// (QT_LOGGING_RULES="ov.app.*=false;ov.app.watch=true"). Never log a secret: no session token,
// password, controller secret, cipher key or configuration text.
Q_DECLARE_LOGGING_CATEGORY(lcWatch)    // ov.app.watch: the health task, dedicated-line failover, location
Q_DECLARE_LOGGING_CATEGORY(lcConnect)  // ov.app.connect: the core's start, stop and end; selections
Q_DECLARE_LOGGING_CATEGORY(lcConfig)   // ov.app.config: the configuration build and the rule-set files
Q_DECLARE_LOGGING_CATEGORY(lcSession)  // ov.app.session: sign-in and sign-out
Q_DECLARE_LOGGING_CATEGORY(lcNet)      // ov.app.net: service requests, device reports, connectivity
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)    // ov.app.prefs: the preference store
Q_DECLARE_LOGGING_CATEGORY(lcTask)     // ov.app.task: background tasks that failed

}  // namespace ov
