#include "service_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ov::standins {

namespace {

// Like a service manager's timeouts: long, because a busy machine can keep a process in a
// session of its own off the CPU for many seconds. A helper that fails to start ends, and one
// that stops is gone, and either is seen at once.
constexpr int kStartWaitMs = 60000;
constexpr int kStopWaitMs = 30000;
constexpr int kKillWaitMs = 30000;

bool alive(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    // A zombie nobody reaps yet has ended all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z') return false;
    }
    return true;
}

// The pid names one of our `serve` processes, not a stranger that got the pid recycled.
bool isOurServe(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    return argv.size() > 1 && QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == QLatin1String("corvantisService") &&
           argv.contains(QByteArrayLiteral("serve"));
}

bool waitUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

ServiceControl::ServiceControl(HelperOptions options) : options_(std::move(options)) {}

QString ServiceControl::path(const QString &name) const { return QDir(options_.dir).filePath(name); }

bool ServiceControl::run(const QStringList &verbs, QString *error) {
    for (const QString &verb : verbs) {
        bool ok = false;
        if (verb == QLatin1String("stop")) ok = stop(error);
        else if (verb == QLatin1String("uninstall")) ok = uninstall(error);
        else if (verb == QLatin1String("install")) ok = install(error);
        else if (verb == QLatin1String("start")) ok = start(error);
        else *error = QStringLiteral("unknown verb \"%1\"").arg(verb);
        if (!ok) return false;
    }
    return true;
}

qint64 ServiceControl::runningInstance(const QString &dir) {
    QFile file(QDir(dir).filePath(kPidFile));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    return alive(pid) && isOurServe(pid) ? pid : 0;
}

bool ServiceControl::writePidFile(const QString &dir, QString *error) {
    QSaveFile file(QDir(dir).filePath(kPidFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n') < 0 ||
        !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

void ServiceControl::removePidFile(const QString &dir) {
    QFile file(QDir(dir).filePath(kPidFile));
    if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toLongLong() == QCoreApplication::applicationPid()) {
        file.close();
        file.remove();
    }
}

bool ServiceControl::stop(QString *error) {
    const qint64 pid = runningInstance(options_.dir);
    if (pid != 0) {
        ::kill(pid_t(pid), SIGTERM);
        if (!waitUntil([pid] { return !alive(pid); }, kStopWaitMs)) {
            ::kill(pid_t(pid), SIGKILL);
            if (!waitUntil([pid] { return !alive(pid); }, kKillWaitMs)) {
                *error = QStringLiteral("helper instance %1 does not stop").arg(pid);
                return false;
            }
        }
    }
    QFile::remove(path(kPidFile));
    return true;
}

bool ServiceControl::uninstall(QString *error) {
    const QString definition = path(kDefinitionFile);
    if (QFile::exists(definition) && !QFile::remove(definition)) {
        *error = QStringLiteral("cannot remove %1").arg(definition);
        return false;
    }
    return true;
}

bool ServiceControl::install(QString *error) {
    QSaveFile file(path(kDefinitionFile));
    const QJsonObject definition{{QStringLiteral("port"), options_.port}, {QStringLiteral("applyDns"), options_.applyDns}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(definition).toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool ServiceControl::start(QString *error) {
    if (runningInstance(options_.dir) != 0) return true;

    QFile file(path(kDefinitionFile));
    const QJsonObject definition =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    if (definition.isEmpty()) {
        *error = QStringLiteral("not installed: %1 is missing").arg(file.fileName());
        return false;
    }
    QStringList arguments{QStringLiteral("serve"), QStringLiteral("--port"),
                          QString::number(definition.value(QStringLiteral("port")).toInt(HelperOptions::kDefaultPort)),
                          QStringLiteral("--dir"), options_.dir};
    if (definition.value(QStringLiteral("applyDns")).toBool()) arguments << QStringLiteral("--apply-dns");

    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(options_.dir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(path(kLogFile), QIODevice::Append);
    process.setStandardErrorFile(path(kLogFile), QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        *error = QStringLiteral("cannot start %1: %2").arg(process.program(), process.errorString());
        return false;
    }
    // Up means listening: `serve` writes the pid file only once it listens.
    if (!waitUntil([&] { return runningInstance(options_.dir) == pid || !alive(pid); }, kStartWaitMs) ||
        runningInstance(options_.dir) != pid) {
        *error = QStringLiteral("the helper did not start; see %1").arg(path(kLogFile));
        return false;
    }
    return true;
}

}  // namespace ov::standins
