/*
 * Defines the logging categories declared in the header; their shared "ov.app." prefix lets one
 * rule switch them together.
 */
#include "orvane/utils/log.h"

namespace ov {

Q_LOGGING_CATEGORY(lcWatch, "ov.app.watch")
Q_LOGGING_CATEGORY(lcConnect, "ov.app.connect")
Q_LOGGING_CATEGORY(lcConfig, "ov.app.config")
Q_LOGGING_CATEGORY(lcSession, "ov.app.session")
Q_LOGGING_CATEGORY(lcNet, "ov.app.net")
Q_LOGGING_CATEGORY(lcPrefs, "ov.app.prefs")
Q_LOGGING_CATEGORY(lcTask, "ov.app.task")

}  // namespace ov
