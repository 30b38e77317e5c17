/*
 * Decides whether a command line is one the helper may run, and in which form. The line is split
 * into words and tried against a fixed table of rules, one table for short commands and one for
 * launching the core. A match carries the rule's name, its action and the words to run, with the
 * core's path replaced by the one in the service folder. A line that fits no rule gives nothing.
 */
#include "command_allow_list.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <sys/stat.h>

#include "standins/helper/shell_words.h"

namespace ov::standins {

namespace {

// Compared after resolving links: the helper knows its folder by its own resolved path, the host
// by the home path it was given.
QString resolved(const QString &path) {
    // canonicalFilePath() is empty for a path that doesn't exist; such a path is compared by its
    // cleaned text instead.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool samePath(const QString &a, const QString &b) { return resolved(a) == resolved(b); }

bool isCore(const QString &word, const QDir &dir) {
    return samePath(word, dir.filePath(CommandAllowList::kCoreProgram));
}

// A file directly inside the working directory (the configuration pipe).
bool isFileInside(const QString &word, const QDir &dir) {
    if (!word.startsWith(QLatin1Char('/'))) return false;
    // Cleaning comes first, so that "<dir>/sub/../pipe" counts as "<dir>/pipe". Only the parent
    // folder is resolved afterwards, not the file, which leaves a link in the last place for
    // isPipe to see.
    const QFileInfo info(QDir::cleanPath(word));
    return samePath(info.path(), dir.path()) && !info.fileName().isEmpty() && info.fileName() != QLatin1String("..");
}

// The configuration reaches the core only through the pipe: a named pipe itself, never a link
// (which could lead the core, with our rights, to any file).
bool isPipe(const QString &path) {
    struct stat st {};
    // lstat describes a link itself, where stat would describe its target. A path that doesn't
    // exist is refused too.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A network interface name as the kernel allows it.
bool isLinkName(const QString &word) {
    // The kernel's limit is 16 bytes with the closing zero. A leading '-' would make resolvectl
    // take the name for an option.
    if (word.isEmpty() || word.size() > 15 || word.startsWith(QLatin1Char('-'))) return false;
    if (word == QLatin1String(".") || word == QLatin1String("..")) return false;
    for (const QChar c : word)
        if (c == QLatin1Char('/') || c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

// Takes literal addresses only; a host name fails, since setAddress does no lookup.
bool isAddress(const QString &word) {
    QHostAddress address;
    return !word.contains(QLatin1Char('/')) && address.setAddress(word);
}

}  // namespace

const std::vector<CommandAllowList::MacCmdRule> &CommandAllowList::macCmdRules() {
    static const std::vector<MacCmdRule> rules = {
        // <dir>/corvantiscore version
        {QStringLiteral("core-version"), Action::Run,
         [](const QStringList &a, const QDir &dir) { return a.size() == 2 && isCore(a[0], dir) && a[1] == QLatin1String("version"); }},
        // resolvectl dns <link> <address>...
        {QStringLiteral("resolvectl-dns"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             // The size is tested first because the later terms index into the list. Four words is
             // the least, as with three there would be no address.
             if (a.size() < 4 || a[0] != QLatin1String("resolvectl") || a[1] != QLatin1String("dns") || !isLinkName(a[2]))
                 return false;
             for (qsizetype i = 3; i < a.size(); ++i)
                 if (!isAddress(a[i])) return false;
             return true;
         }},
        // resolvectl domain <link> ~.   (every query goes to that link)
        {QStringLiteral("resolvectl-domain"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             return a.size() == 4 && a[0] == QLatin1String("resolvectl") && a[1] == QLatin1String("domain") &&
                    isLinkName(a[2]) && a[3] == QLatin1String("~.");
         }},
        // resolvectl default-route <link> yes
        {QStringLiteral("resolvectl-default-route"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             return a.size() == 4 && a[0] == QLatin1String("resolvectl") && a[1] == QLatin1String("default-route") &&
                    isLinkName(a[2]) && a[3] == QLatin1String("yes");
         }},
        // resolvectl revert <link>
        {QStringLiteral("resolvectl-revert"), Action::DnsChange,
         [](const QStringList &a, const QDir &) {
             return a.size() == 3 && a[0] == QLatin1String("resolvectl") && a[1] == QLatin1String("revert") && isLinkName(a[2]);
         }},
    };
    return rules;
}

const std::vector<CommandAllowList::CoreLaunchRule> &CommandAllowList::coreLaunchRules() {
    static const std::vector<CoreLaunchRule> rules = {
        // <dir>/corvantiscore run -c <dir>/<pipe> -D <dir>
        {QStringLiteral("core-run"),
         [](const QStringList &a, const QDir &dir) {
             // The exact count and fixed positions leave no room for further options, and both -c
             // and -D are tied to the same working directory.
             return a.size() == 6 && isCore(a[0], dir) && a[1] == QLatin1String("run") && a[2] == QLatin1String("-c") &&
                    isFileInside(a[3], dir) && isPipe(a[3]) && a[4] == QLatin1String("-D") && samePath(a[5], dir.path());
         }},
    };
    return rules;
}

// The working directory is resolved once, here, and all later matches compare against that result.
// The core's path is only made absolute and cleaned.
CommandAllowList::CommandAllowList(const QString &workingDir, const QString &serviceDir)
    : dir_(resolved(QDir(workingDir).absolutePath())),
      corePath_(QDir::cleanPath(QDir(serviceDir).absoluteFilePath(kCoreProgram))) {}

QString CommandAllowList::corePath() const { return corePath_; }

// The rules recognise the core by its path in the working directory, but the match names the one
// in the service folder: "<dir>/corvantiscore version" becomes "<serviceDir>/corvantiscore
// version". `argv` must not be empty, which both callers check first.
CommandAllowList::Match CommandAllowList::mapped(const QString &rule, Action action, QStringList argv) const {
    if (isCore(argv.first(), dir_)) argv[0] = corePath_;
    return Match{rule, action, argv};
}

std::optional<CommandAllowList::Match> CommandAllowList::matchMacCmd(const QString &commandLine) const {
    const auto argv = splitShellWords(commandLine);
    if (!argv || argv->isEmpty()) return std::nullopt;
    // Order in the table doesn't matter, as each rule asks for a different second word and so at
    // most one can match.
    for (const MacCmdRule &rule : macCmdRules())
        if (rule.matches(*argv, dir_)) return mapped(rule.name, rule.action, *argv);
    return std::nullopt;
}

// Kept apart from matchMacCmd, whose table has no rule for "run", so a launch line passed there
// matches nothing. Launch rules carry no action of their own; the result is always Run.
std::optional<CommandAllowList::Match> CommandAllowList::matchCoreLaunch(const QString &commandLine) const {
    const auto argv = splitShellWords(commandLine);
    if (!argv || argv->isEmpty()) return std::nullopt;
    for (const CoreLaunchRule &rule : coreLaunchRules())
        if (rule.matches(*argv, dir_)) return mapped(rule.name, Action::Run, *argv);
    return std::nullopt;
}

}  // namespace ov::standins
