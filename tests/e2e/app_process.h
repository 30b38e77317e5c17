#pragma once

#include <QString>

namespace ov::test::e2e {

// The test program runs itself as the application: this test, disabled in a normal run, starts
// the real wiring and performs the steps its parent sends on stdin, one a line, answering each
// with one line on stdout that starts with kAnswerMark and holds a JSON object.
inline constexpr const char *kAppProcessTest = "AppProcess.DISABLED_Run";
inline const QByteArray kAnswerMark = QByteArrayLiteral("@@answer ");

// What the parent tells the application process through its environment.
inline constexpr const char *kHomeVariable = "OV_E2E_HOME";             // the user's home, kept across starts
inline constexpr const char *kHelperPortVariable = "OV_E2E_HELPER_PORT";  // the helper stand-in's port
inline constexpr const char *kServiceDirVariable = "OV_E2E_SERVICE_DIR";  // the helper's own folder

// The tunnel link the fake interface list shows while a core runs.
inline const QString kTunnel = QStringLiteral("utun19827");

}  // namespace ov::test::e2e
