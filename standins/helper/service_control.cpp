/*
 * Installs, starts, stops and uninstalls the helper as a background process, keeping what later
 * runs need in the files of the service folder. run() first stages what an install needs under
 * temporary names, then carries out the verbs in order. install() renames the staged files into
 * place and writes the definition, from which start() builds the command line of the new process.
 * The pid file links the two sides: the serving process writes it once it listens, start() waits
 * for it, and stop() finds its target through it.
 */
#include "service_control.h"

#include "standins/helper/command_allow_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ov::standins {

namespace {

// Like a service manager's timeouts: long, because a busy machine can keep a process in a
// session of its own off the CPU for many seconds. A helper that fails to start ends, and one
// that stops is gone, and either is seen at once.
constexpr int kStartWaitMs = 60000;
constexpr int kStopWaitMs = 30000;
constexpr int kKillWaitMs = 30000;

QByteArray encode(const QString &path) { return QFile::encodeName(path); }
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Signal 0 sends nothing and only asks whether the pid can be signalled. Zero and negative numbers
// are turned away first, because kill() takes them as process groups, and 0 is also what
// runningInstance() gets from an unreadable pid file.
bool alive(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    // A zombie nobody reaps yet has ended all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The state letter follows the program name in parentheses, and that name may itself hold
        // a ')'. In "12 (a) b) Z 1" the last one is the right one, and the letter stands two
        // places after it.
        const qsizetype close = line.lastIndexOf(')');
        // This matters in start(), which does not reap its child: one that failed at once stays a
        // zombie, and without this test the wait would run its full time.
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z') return false;
    }
    return true;
}

// The pid names one of our `serve` processes, not a stranger that got the pid recycled.
bool isOurServe(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    return argv.size() > 1 && QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == ServiceControl::kHelperProgram &&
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

// Copies `from` into `to` and answers the SHA-256 of the bytes written, in hex; empty on failure.
QByteArray copyWithDigest(int from, int to) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        // The digest is fed from the same buffer that is written below. Hashing the source in a
        // separate pass could miss a change made to it between the two.
        if (EVP_DigestUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1) return {};
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, chunk.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return {};
            done += w;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

// The staged file lies in the same folder as its target, so the rename() in install() stays within
// one file system. corvantisService becomes .corvantisService.staged.
QString stagedName(const QString &name) { return QLatin1Char('.') + name + QStringLiteral(".staged"); }

bool isPrintableToken(const QByteArray &token) {
    if (token.isEmpty()) return false;
    for (const char c : token)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

// folder_ reads the member options_, not the parameter, which has been moved from by then. This
// rests on options_ being declared before folder_ in the class.
ServiceControl::ServiceControl(HelperOptions options, Sources sources)
    : options_(std::move(options)), sources_(std::move(sources)), folder_(options_.serviceDir) {}

bool ServiceControl::run(const QStringList &verbs, QString *error) {
    // Everything an installation needs is in hand before a running helper is stopped.
    if (verbs.contains(QStringLiteral("install")) && !stage(error)) return false;
    // A verb is looked at only when its turn comes: with stop and then an unknown verb, the helper
    // is stopped before the error is set.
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

qint64 ServiceControl::runningInstance(const QString &serviceDir) {
    const auto text = ServiceFolder::readSmallFile(ServiceFolder(serviceDir).filePath(kPidFile), 64);
    const qint64 pid = text ? text->trimmed().toLongLong() : 0;
    return alive(pid) && isOurServe(pid) ? pid : 0;
}

bool ServiceControl::writePidFile(const QString &serviceDir, QString *error) {
    return ServiceFolder(serviceDir).replace(kPidFile, QByteArray::number(QCoreApplication::applicationPid()) + '\n', 0644,
                                             error);
}

void ServiceControl::removePidFile(const QString &serviceDir) {
    const ServiceFolder folder(serviceDir);
    const auto text = ServiceFolder::readSmallFile(folder.filePath(kPidFile), 64);
    // Only a file that still names this process is removed; another instance may have replaced it
    // by then with its own pid.
    if (text && text->trimmed().toLongLong() == QCoreApplication::applicationPid()) ::unlink(encode(folder.filePath(kPidFile)));
}

bool ServiceControl::stop(QString *error) {
    const qint64 pid = runningInstance(folder_.path());
    if (pid != 0) {
        ::kill(pid_t(pid), SIGTERM);
        // serve answers SIGTERM by shutting down its server and removing its pid file, so it gets
        // that chance before SIGKILL, which allows no cleanup.
        if (!waitUntil([pid] { return !alive(pid); }, kStopWaitMs)) {
            ::kill(pid_t(pid), SIGKILL);
            if (!waitUntil([pid] { return !alive(pid); }, kKillWaitMs)) {
                *error = QStringLiteral("helper instance %1 does not stop").arg(pid);
                return false;
            }
        }
    }
    ::unlink(encode(folder_.filePath(kPidFile)));
    return true;
}

bool ServiceControl::uninstall(QString *error) {
    if (::unlink(encode(folder_.filePath(kDefinitionFile))) != 0 && errno != ENOENT) {
        *error = QStringLiteral("cannot remove %1: %2").arg(folder_.filePath(kDefinitionFile), errnoText());
        return false;
    }
    return true;
}

bool ServiceControl::stageCopy(const QString &source, bool followLink, const QString &name, const QByteArray &digest,
                               QString *error) {
    const QString staged = folder_.filePath(stagedName(name));
    ::unlink(encode(staged).constData());  // a leftover of an install that did not finish
    // The helper's own program comes through /proc/self/exe, itself a link, so that copy has to
    // follow it. For the core, a link as the last part of the path makes open() fail.
    const int from = ::open(encode(source).constData(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    struct stat st {};
    if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, from < 0 ? errnoText() : QStringLiteral("not a file"));
        if (from >= 0) ::close(from);
        return false;
    }
    // Nobody else may run or read it before it is checked.
    const int to = ::open(encode(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    const QByteArray actual = to >= 0 ? copyWithDigest(from, to) : QByteArray();
    ::close(from);
    const bool written = to >= 0 && !actual.isEmpty() && ::fchmod(to, 0755) == 0;
    if (to >= 0) ::close(to);
    // An empty digest means no comparison, as for the helper's own program. copyWithDigest()
    // answers in lower case, so the expected value is lowered to match.
    if (!written || (!digest.isEmpty() && actual != digest.toLower())) {
        ::unlink(encode(staged).constData());
        *error = !written ? QStringLiteral("cannot copy %1 into %2").arg(source, folder_.path())
                          : QStringLiteral("%1 is not the program this helper was built with").arg(source);
        return false;
    }
    return true;
}

bool ServiceControl::stage(QString *error) {
    // run() stages before the first verb and install() asks again; the flag makes that second call
    // do nothing.
    if (staged_) return true;
    // stageCopy() reads an empty digest as no check at all, so without this test the core would be
    // copied whatever it is.
    if (sources_.coreDigest.isEmpty()) {
        *error = QStringLiteral("no recorded digest for the core");
        return false;
    }
    const QString newToken = QDir(options_.dir).filePath(kNewTokenFile);
    uid_t owner = 0;
    const auto token = ServiceFolder::readSmallFile(newToken, 256, &owner);
    if (!token || !isPrintableToken(token->trimmed())) {
        *error = QStringLiteral("no new token in %1").arg(newToken);
        return false;
    }
    // The owner was taken from the same descriptor the token was read from, so it belongs to that
    // very content and not to a file put under the name since.
    if (options_.caller && owner != *options_.caller) {
        *error = QStringLiteral("%1 is not the caller's").arg(newToken);
        return false;
    }
    if (!folder_.prepare(error)) return false;
    // The helper copies the program that runs now; the core must be the one it was built with.
    staged_ = stageCopy(sources_.helperProgram, true, kHelperProgram, {}, error) &&
              stageCopy(QDir(options_.dir).filePath(CommandAllowList::kCoreProgram), false, CommandAllowList::kCoreProgram,
                        sources_.coreDigest, error) &&
              folder_.replace(stagedName(HelperServer::kTokenFile), token->trimmed() + '\n', 0600, error);
    if (!staged_)
        for (const QString &name : {kHelperProgram, CommandAllowList::kCoreProgram, HelperServer::kTokenFile})
            ::unlink(encode(folder_.filePath(stagedName(name))).constData());
    return staged_;
}

bool ServiceControl::install(QString *error) {
    if (!stage(error)) return false;
    for (const QString &name : {kHelperProgram, CommandAllowList::kCoreProgram, HelperServer::kTokenFile}) {
        // rename() replaces the old file in one step: a helper still running from it keeps the old
        // contents, and whoever opens the name finds either the old file or the new one.
        if (::rename(encode(folder_.filePath(stagedName(name))).constData(), encode(folder_.filePath(name)).constData()) != 0) {
            *error = QStringLiteral("cannot install %1: %2").arg(folder_.filePath(name), errnoText());
            return false;
        }
    }
    staged_ = false;
    const QJsonObject definition{{QStringLiteral("port"), options_.port},
                                 {QStringLiteral("applyDns"), options_.applyDns},
                                 {QStringLiteral("dir"), QDir(options_.dir).absolutePath()}};
    return folder_.replace(kDefinitionFile, QJsonDocument(definition).toJson(), 0644, error);
}

bool ServiceControl::start(QString *error) {
    if (!folder_.check(error)) return false;
    if (runningInstance(folder_.path()) != 0) return true;

    const auto text = ServiceFolder::readSmallFile(folder_.filePath(kDefinitionFile), 64 * 1024);
    const QJsonObject definition = text ? QJsonDocument::fromJson(*text).object() : QJsonObject();
    // A missing, oversized or unparsable definition ends up as an empty object, hence one error
    // for all of them.
    if (definition.isEmpty()) {
        *error = QStringLiteral("not installed: %1 is missing").arg(folder_.filePath(kDefinitionFile));
        return false;
    }
    // args below holds pointers into these byte arrays, so the list must be complete before they
    // are taken and must live until the spawn.
    QList<QByteArray> argv{encode(folder_.filePath(kHelperProgram)), "serve", "--port",
                           QByteArray::number(definition.value(QStringLiteral("port")).toInt(HelperOptions::kDefaultPort)),
                           "--dir", encode(definition.value(QStringLiteral("dir")).toString()),
                           "--service-dir", encode(folder_.path())};
    if (definition.value(QStringLiteral("applyDns")).toBool()) argv << "--apply-dns";

    // Its output goes to the log of the service folder, opened here without following links.
    const int log = folder_.openForAppend(kLogFile, 0600);
    if (log < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(folder_.filePath(kLogFile), errnoText());
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The log descriptor is close-on-exec, but its duplicates on 1 and 2 are not, so the new
    // program keeps just those.
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char *> args;
    for (QByteArray &arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    // The instance is root's own, run from its folder's definition: not a pkexec caller's run,
    // whose options would be refused.
    std::vector<char *> environment;
    // 11 is the length of "PKEXEC_UID=" with its equals sign, so a variable with a longer name
    // that merely starts alike is kept.
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "PKEXEC_UID=", 11) != 0) environment.push_back(*variable);
    environment.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args.front(), &actions, &attributes, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(log);
    // posix_spawn() returns the error number instead of setting errno, so the text is made from
    // its result.
    if (spawned != 0) {
        *error = QStringLiteral("cannot start %1: %2").arg(QFile::decodeName(argv.first()),
                                                            QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }
    // The wait below also ends when the child dies, and the second look at the pid file tells that
    // case from success.
    const qint64 pid = child;
    // Up means listening: `serve` writes the pid file only once it listens.
    if (!waitUntil([&] { return runningInstance(folder_.path()) == pid || !alive(pid); }, kStartWaitMs) ||
        runningInstance(folder_.path()) != pid) {
        *error = QStringLiteral("the helper did not start; see %1").arg(folder_.filePath(kLogFile));
        return false;
    }
    return true;
}

}  // namespace ov::standins
