// corvantisService: the helper service stand-in. See --help.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "standins/helper/helper_server.h"
#include "standins/helper/built_core_digest.h"
#include "standins/helper/helper_log.h"
#include "standins/helper/service_control.h"
#include "standins/helper/service_folder.h"

using namespace ov::standins;

namespace {

const char *const kDescription = R"(Helper service stand-in of Corvantis VPN.

Usage:
  corvantisService [options] <verb>...       verbs run in order: stop uninstall install start
  corvantisService [options] serve           serve in the foreground

Everything the helper keeps is in its service folder (--service-dir, default
/var/lib/corvantisService), which must belong to it and be writable by nobody else: the
installed programs, helper.token, the service definition, the pid file, corvantisService.log and
dns-commands.log. Files there are never opened through links. Run through pkexec (PKEXEC_UID
set) it refuses --service-dir and --port: the folder is the default one, the port 19034; and
the new token it installs must belong to the user who ran pkexec.

Verbs (one background instance per service folder, tracked by a pid file; no service manager):
  stop       end the running instance (corvantisService.pid), if any
  uninstall  remove the service definition (corvantisService.service)
  install    copy this program and <dir>/corvantiscore into the service folder, the core only
             when its SHA-256 is the one recorded when this program was built; take the token
             of <dir>/helper.token.new; write the definition: port, --apply-dns and <dir>.
             All of it is read and checked before any verb runs.
  start      run `serve` of the installed copy in the background; waits until it listens.
             Its output and the core's go to corvantisService.log, kept under 1 MB with one
             old copy (corvantisService.log.1); refused requests are only counted there

serve: HTTP on 127.0.0.1:<port>, POST only; the head is checked before the body is read, bodies
are capped at a few KB, a request must arrive whole within a few seconds, connections are capped,
and a connection is not read from while more than 64 KB of answers wait for its caller:
  /startSingbox {"cmd": "<dir>/corvantiscore run -c <dir>/<pipe> -D <dir>"}
                starts the installed core (words split like a shell, never run by one) and
                keeps it; the helper opens <pipe> itself, by a path with no link anywhere in
                it (a named pipe of its folder's owner, in folders of root or that user) and
                the core reads that descriptor (-c /dev/fd/N) and works in the service folder
                (-D)
  /stopSingbox  stops the core
  /info         {"mode": "service-mode", "singboxStatus": "running"|"stopped", "lastError": text}
                (lastError says how the core ended; its output is only in the log)
  /macCmd {"cmd": command} runs only allow-listed commands:
                <dir>/corvantiscore version                 -> {"code": status, "msg": output}
                resolvectl dns <link> <address>...          -> written to dns-commands.log (one
                resolvectl domain <link> '~.'                  JSON array of words per line); run
                resolvectl default-route <link> yes            only with --apply-dns
                resolvectl revert <link>
  Every request must carry "Host: 127.0.0.1:<port>" and the token of the service folder's
  helper.token in "X-Corvantis-Token"; otherwise, and for commands off the allow-list, the
  answer is 403. The token is read once, at start; serve refuses to start without one.)";

// The signal handler writes to index 1 and the event loop watches index 0. It is global because a
// handler gets no argument to carry it.
int signalPipe[2] = {-1, -1};

// A signal may interrupt the program in the middle of an allocation or a Qt call, and write() is
// one of the few functions allowed at such a moment. The real work happens later, in the event
// loop.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the core is stopped and the pid file removed.
void quitOnTermination(QCoreApplication *app) {
    // The pair has to exist before the handlers are installed, since onSignal writes to it. If it
    // cannot be made, both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Answers the exit status, so main can leave with it in one statement. 1 stands for work that
// failed, 2 for a command line or environment that was refused.
int fail(const QString &message, int status = 1) {
    std::fprintf(stderr, "corvantisService: %s\n", qPrintable(message));
    return status;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvantisService"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 19034)."),
                                        QStringLiteral("N"), QString::number(HelperOptions::kDefaultPort));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("The working folder the App's commands name, with the core to install (default: this program's folder)."),
                                       QStringLiteral("D"), QCoreApplication::applicationDirPath());
    const QCommandLineOption serviceDirOption(QStringLiteral("service-dir"),
                                              QStringLiteral("The helper's own folder (default %1).").arg(ServiceFolder::kDefaultPath),
                                              QStringLiteral("S"), ServiceFolder::kDefaultPath);
    const QCommandLineOption applyDnsOption(QStringLiteral("apply-dns"),
                                            QStringLiteral("Run the DNS commands instead of only recording them."));
    parser.addOptions({portOption, dirOption, serviceDirOption, applyDnsOption});
    parser.addPositionalArgument(QStringLiteral("verbs"), QStringLiteral("stop uninstall install start, or serve."));
    // process() ends the program itself for --help and for an unknown option, so the code below
    // sees only options declared above.
    parser.process(app);

    // Through pkexec the caller is another user, whose say ends at the working folder: the service
    // folder is created and written as root, and the port is the one the application talks to.
    if (qEnvironmentVariableIsSet("PKEXEC_UID") && (parser.isSet(serviceDirOption) || parser.isSet(portOption)))
        return fail(QStringLiteral("--service-dir and --port are not taken through pkexec"), 2);

    bool portOk = false;
    // toUInt() clears portOk for an empty, negative or non-numeric text. The upper bound is
    // checked while the value is still a uint, since 65536 would turn into 0 in the quint16 below.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) return fail(QStringLiteral("bad port \"%1\"").arg(parser.value(portOption)), 2);
    HelperOptions options;
    options.port = quint16(port);
    // Both folders are made absolute here, because a relative path means something only in the
    // current folder of this run, while the definition that install writes is read by later runs.
    options.dir = QDir(parser.value(dirOption)).absolutePath();
    options.serviceDir = QDir(parser.value(serviceDirOption)).absolutePath();
    options.applyDns = parser.isSet(applyDnsOption);
    // The caller is set only under pkexec. ServiceControl then demands that the new token file
    // belongs to this user; without a caller it does not compare the owner.
    if (qEnvironmentVariableIsSet("PKEXEC_UID")) {
        bool callerOk = false;
        const uint caller = qEnvironmentVariable("PKEXEC_UID").toUInt(&callerOk);
        if (!callerOk) return fail(QStringLiteral("bad PKEXEC_UID"), 2);
        options.caller = uid_t(caller);
    }

    const QStringList verbs = parser.positionalArguments();
    if (verbs.isEmpty()) return fail(QStringLiteral("no verb given; see --help"), 2);

    // The whole list is compared, so serve is taken only when it stands alone. A list such as
    // "stop serve" goes on to the refusal after this block.
    if (verbs == QStringList{QStringLiteral("serve")}) {
        // Done before the server starts, so a signal that arrives early is not lost: its byte
        // waits in the socket pair and ends the loop once app.exec() runs.
        quitOnTermination(&app);
        // Everything this process and its core write goes to the capped log of the service folder.
        HelperLog log(ServiceFolder(options.serviceDir), ServiceControl::kLogFile);
        QString folderError;
        // The folder is checked before the log in it is opened, as a folder other users can change
        // is no place to write to. If either step fails, the log is not installed.
        if (ServiceFolder(options.serviceDir).check(&folderError) && log.open()) log.install(true);
        HelperServer server(options);
        QString error;
        if (!server.start(&error)) return fail(error);
        // The pid file comes after a successful start, because ServiceControl::start takes its
        // appearance as the sign that the server listens. Written earlier, it would announce a
        // helper that may still fail.
        if (!ServiceControl::writePidFile(options.serviceDir, &error)) return fail(error);
        std::printf("corvantisService: listening on 127.0.0.1:%u\n", unsigned(server.port()));
        // Standard output to a file is buffered in blocks, so without the flush this line would
        // reach the log much later.
        std::fflush(stdout);
        const int status = app.exec();
        // The pid file is removed last, so that while the shutdown runs a stop from another
        // process still finds this instance and waits for it to end.
        server.shutdown();
        ServiceControl::removePidFile(options.serviceDir);
        return status;
    }
    if (verbs.contains(QStringLiteral("serve"))) return fail(QStringLiteral("serve takes no other verb"), 2);

    QString error;
    // /proc/self/exe leads to the program that runs now, which install copies. The verbs run
    // straight through without the event loop, and the first failure gives status 1.
    if (!ServiceControl(options, {QStringLiteral("/proc/self/exe"), QByteArray(kBuiltCoreDigest)}).run(verbs, &error))
        return fail(error);
    return 0;
}
