#pragma once

#include <QString>
#include <QStringList>

#include "standins/helper/helper_server.h"

namespace ov::standins {

// The helper's service verbs without a service manager: "install" writes the service definition
// (port, DNS mode) into the folder, "start" runs `serve` from it in the background, "stop" ends
// the instance named by the pid file, "uninstall" removes the definition.
class ServiceControl {
public:
    static inline const QString kDefinitionFile = QStringLiteral("corvantisService.service");
    static inline const QString kPidFile = QStringLiteral("corvantisService.pid");
    static inline const QString kLogFile = QStringLiteral("corvantisService.log");

    explicit ServiceControl(HelperOptions options);

    // Runs the verbs in order; stops at the first failure with `error` set.
    bool run(const QStringList &verbs, QString *error);

    bool stop(QString *error);
    bool uninstall(QString *error);
    bool install(QString *error);
    bool start(QString *error);

    // For `serve`: records this process as the running instance / forgets it at exit.
    static bool writePidFile(const QString &dir, QString *error);
    static void removePidFile(const QString &dir);
    // The pid of the instance serving `dir`, or 0 when none runs.
    static qint64 runningInstance(const QString &dir);

private:
    QString path(const QString &name) const;

    HelperOptions options_;
};

}  // namespace ov::standins
