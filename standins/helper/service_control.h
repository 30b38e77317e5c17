#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "standins/helper/helper_server.h"
#include "standins/helper/service_folder.h"

namespace ov::standins {

// The helper's service verbs without a service manager, all on the service folder:
//   "install"   copies this program and the core of the working folder into the service folder,
//               each checked against its digest on the way, takes the token the host left in
//               helper.token.new, and writes the service definition (port, DNS mode, working
//               folder). Whatever it copies is checked before any verb runs, so a failed
//               install leaves a running helper alone.
//   "start"     runs `serve` of the installed copy in the background; "stop" ends the instance
//               named by the pid file; "uninstall" removes the definition.
class ServiceControl {
public:
    static inline const QString kDefinitionFile = QStringLiteral("corvantisService.service");
    static inline const QString kPidFile = QStringLiteral("corvantisService.pid");
    static inline const QString kLogFile = QStringLiteral("corvantisService.log");
    static inline const QString kHelperProgram = QStringLiteral("corvantisService");
    // Written by the host into the working folder for the installation it asks for.
    static inline const QString kNewTokenFile = QStringLiteral("helper.token.new");

    // Where the installed copies come from and what they must be.
    struct Sources {
        QString helperProgram = QStringLiteral("/proc/self/exe");  // the very program that runs
        QByteArray coreDigest;  // SHA-256 of the core, in hex, recorded when it was built
    };

    ServiceControl(HelperOptions options, Sources sources);

    // Runs the verbs in order; stops at the first failure with `error` set.
    bool run(const QStringList &verbs, QString *error);

    bool stop(QString *error);
    bool uninstall(QString *error);
    bool install(QString *error);
    bool start(QString *error);

    // For `serve`: records this process as the running instance / forgets it at exit.
    static bool writePidFile(const QString &serviceDir, QString *error);
    static void removePidFile(const QString &serviceDir);
    // The pid of the instance serving from `serviceDir`, or 0 when none runs.
    static qint64 runningInstance(const QString &serviceDir);

private:
    // Copies and checks everything "install" puts in place, under temporary names.
    bool stage(QString *error);
    bool stageCopy(const QString &source, bool followLink, const QString &name, const QByteArray &digest, QString *error);

    HelperOptions options_;
    Sources sources_;
    ServiceFolder folder_;
    bool staged_ = false;
};

}  // namespace ov::standins
