// corvantiscore: the proxy core stand-in.
//   corvantiscore version
//   corvantiscore run -c <configuration file or pipe> -D <working directory>
// Failures are reported as one "FATAL[0000] ..." line on stderr and exit status 1.
//
// Test switches, from the environment (the helper starts the core with a fixed command line):
//   CORVANTISCORE_RECORD_CONFIG=<file>    copy the bytes read from -c into <file>
//   CORVANTISCORE_NEVER_OPEN_CONFIG=1     run without ever opening -c
//   CORVANTISCORE_CRASH_AFTER_MS=<ms>     fail that long after starting (0: at once)
//   CORVANTISCORE_CRASH_AFTER_MS_FILE=<file>  the same, <ms> read from <file> when it exists at
//                                         the start (a test switches it between starts)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "standins/core/controller_server.h"
#include "standins/core/core_config.h"

namespace {

constexpr const char *kVersionLine = "corvantiscore version 1.13.212";

int fail(const QString &text) {
    std::fprintf(stderr, "FATAL[0000] %s\n", qPrintable(text));
    std::fflush(stderr);
    return 1;
}

// Reads the whole configuration; a pipe blocks here until its writer comes and closes.
bool readAllFrom(const QString &path, QByteArray *out, QString *error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("read config at %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out->append(chunk, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *error = QStringLiteral("read config at %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

void scheduleCrash() {
    bool ok = false;
    int ms = qEnvironmentVariableIntValue("CORVANTISCORE_CRASH_AFTER_MS", &ok);
    if (const QString path = qEnvironmentVariable("CORVANTISCORE_CRASH_AFTER_MS_FILE"); !ok && !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) ms = file.readAll().trimmed().toInt(&ok);
    }
    if (!ok) return;
    QTimer::singleShot(qMax(0, ms), [] { QCoreApplication::exit(fail(QStringLiteral("crashed as asked"))); });
}

int run(const QString &configPath, const QString &workingDir) {
    if (!QDir::setCurrent(workingDir)) return fail(QStringLiteral("chdir %1: no such directory").arg(workingDir));
    scheduleCrash();
    if (qEnvironmentVariableIsSet("CORVANTISCORE_NEVER_OPEN_CONFIG")) return QCoreApplication::exec();

    QByteArray bytes;
    QString error;
    if (!readAllFrom(configPath, &bytes, &error)) return fail(error);
    if (const QString record = qEnvironmentVariable("CORVANTISCORE_RECORD_CONFIG"); !record.isEmpty()) {
        QFile file(record);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return fail(QStringLiteral("record config at %1: %2").arg(record, file.errorString()));
    }
    std::optional<ov::standins::CoreConfig> config = ov::standins::CoreConfig::parse(bytes, &error);
    if (!config) return fail(error);
    ov::standins::ControllerServer controller(std::move(*config));
    if (!controller.listen(&error)) return fail(error);
    std::printf("INFO[0000] corvantiscore started, controller on %s\n", qPrintable(controller.config().controllerText));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Proxy core stand-in."));
    const QCommandLineOption configOption(QStringList{QStringLiteral("c")}, QStringLiteral("Configuration file."),
                                          QStringLiteral("file"));
    const QCommandLineOption dirOption(QStringList{QStringLiteral("D")}, QStringLiteral("Working directory."),
                                       QStringLiteral("dir"));
    parser.addOptions({configOption, dirOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("version | run"));
    if (!parser.parse(app.arguments())) return fail(parser.errorText());

    const QStringList words = parser.positionalArguments();
    if (words == QStringList{QStringLiteral("version")}) {
        std::printf("%s\n", kVersionLine);
        return 0;
    }
    if (words == QStringList{QStringLiteral("run")} && parser.isSet(configOption) && parser.isSet(dirOption))
        return run(parser.value(configOption), parser.value(dirOption));
    return fail(QStringLiteral("usage: corvantiscore version | corvantiscore run -c <file> -D <dir>"));
}
