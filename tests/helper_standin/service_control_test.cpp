/*
 * Runs ServiceControl's install, uninstall, start and stop steps against folders in a temporary
 * directory. The fixture lays out a working folder with a core program and a new token, plus a
 * helper program to copy; a test then alters one of these, runs a list of steps and checks the
 * service folder and the error text. The last test starts a real helper program and stops it
 * again.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "standins/helper/service_control.h"

using ov::standins::HelperOptions;
using ov::standins::ServiceControl;

namespace {

// Uses lstat, so a link is measured itself and not its target. The mask keeps the setuid, setgid
// and sticky bits, so an unexpected one fails a comparison; a missing path gives 0.
mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates an existing file and follows a link to its target, so a caller that wants a plain file
// at a linked path must remove the link first.
bool write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The user's working folder as the host leaves it for an installation, and the helper's folder.
struct InstallFixture : ::testing::Test {
    // Declared first because the paths below are initialised from it, in declaration order. Its
    // destructor deletes the whole tree.
    QTemporaryDir tmp;
    QString work = QDir(tmp.path()).filePath("work");
    // SetUp creates neither this folder nor its parent, so a first install starts without them.
    QString service = QDir(tmp.path()).filePath("lib/corvantisService");
    QString helperSource = QDir(tmp.path()).filePath("running helper");
    const QByteArray coreBytes = "#!/bin/sh\necho built core\n";
    const QByteArray helperBytes = "the running helper program";

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(work));
        ASSERT_TRUE(write(QDir(work).filePath("corvantiscore"), coreBytes));
        ASSERT_TRUE(write(QDir(work).filePath("helper.token.new"), "c0ffee\n"));
        ASSERT_TRUE(write(helperSource, helperBytes));
    }
    // Each call builds a new ServiceControl, so only the files on disk carry over between runs.
    // The expected digest comes from coreBytes and not from the file in the working folder, which
    // is how a replaced core shows up as a mismatch.
    ServiceControl control(std::optional<uid_t> caller = std::nullopt) const {
        HelperOptions options;
        options.port = 19999;
        options.dir = work;
        options.serviceDir = service;
        options.caller = caller;
        return ServiceControl(options, {helperSource, QCryptographicHash::hash(coreBytes, QCryptographicHash::Sha256).toHex()});
    }
    QString installed(const QString &name) const { return QDir(service).filePath(name); }
};

}  // namespace

TEST_F(InstallFixture, InstallCopiesTheProgramsAndTheNewTokenIntoAPrivateFolder) {
    QString error;
    // The uninstall runs here with no service folder yet, and must not make the list fail.
    ASSERT_TRUE(control().run({"uninstall", "install"}, &error)) << qPrintable(error);
    EXPECT_EQ(modeOf(service), mode_t(0755));
    EXPECT_EQ(read(installed("corvantisService")), helperBytes);
    EXPECT_EQ(modeOf(installed("corvantisService")), mode_t(0755));
    EXPECT_EQ(read(installed("corvantiscore")), coreBytes);
    EXPECT_EQ(modeOf(installed("corvantiscore")), mode_t(0755));
    EXPECT_EQ(read(installed("helper.token")), "c0ffee\n");
    EXPECT_EQ(modeOf(installed("helper.token")), mode_t(0600));
    // The definition is JSON and, with the two programs and the token, makes up the four files
    // counted below.
    const QJsonObject definition = QJsonDocument::fromJson(read(installed("corvantisService.service"))).object();
    EXPECT_EQ(definition.value("dir").toString(), work);
    EXPECT_EQ(definition.value("port").toInt(), 19999);
    // Nothing half-done is left beside them.
    EXPECT_EQ(QDir(service).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(InstallFixture, ABadSourceInstallsNothingAndStopsNoRunningHelper) {
    QString error;
    ASSERT_TRUE(control().run({"install"}, &error)) << qPrintable(error);
    // arrange spoils one source after the loop has restored both; why is a fragment the error must
    // contain.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *why;
    };
    const QString core = QDir(work).filePath("corvantiscore");
    const QString token = QDir(work).filePath("helper.token.new");
    const Case cases[] = {
        {"replaced core", [&] { write(core, "#!/bin/sh\nid > /tmp/owned\n"); }, "not the program"},
        {"core is a link to the built one",
         [&] {
             // The target holds the very bytes the digest expects, so being a link is the only
             // ground for refusal.
             write(QDir(tmp.path()).filePath("elsewhere"), coreBytes);
             QFile::remove(core);
             QFile::link(QDir(tmp.path()).filePath("elsewhere"), core);
         },
         "cannot read"},
        {"no new token", [&] { QFile::remove(token); }, "no new token"},
        {"new token is a link",
         [&] {
             write(QDir(tmp.path()).filePath("other token"), "beef\n");
             QFile::remove(token);
             QFile::link(QDir(tmp.path()).filePath("other token"), token);
         },
         "no new token"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a link here; writing without removing it would change
        // the target and keep the link.
        QFile::remove(core);
        write(core, coreBytes);
        QFile::remove(token);
        // Differs from the installed "c0ffee", so the check below can tell whether the token was
        // replaced.
        write(token, "feed\n");
        c.arrange();
        // The stop and the uninstall never ran: what was installed stays, token and all.
        EXPECT_FALSE(control().run({"stop", "uninstall", "install"}, &error));
        EXPECT_TRUE(error.contains(c.why)) << qPrintable(error);
        EXPECT_EQ(read(installed("corvantiscore")), coreBytes);
        EXPECT_EQ(read(installed("helper.token")), "c0ffee\n");
        EXPECT_TRUE(QFile::exists(installed("corvantisService.service")));
        EXPECT_EQ(QDir(service).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
}

TEST_F(InstallFixture, AServiceFolderOthersCouldChangeIsRefused) {
    QString error;
    ASSERT_TRUE(QDir().mkpath(service));
    // An explicit chmod is not narrowed by the umask, as the mode of a newly made folder is.
    ASSERT_EQ(::chmod(QFile::encodeName(service).constData(), 0777), 0);
    EXPECT_FALSE(control().run({"install"}, &error));
    EXPECT_TRUE(error.contains("other users")) << qPrintable(error);

    // Nor may its path go through a link.
    ASSERT_EQ(::chmod(QFile::encodeName(service).constData(), 0755), 0);
    // "linked" points to "lib", so linked/corvantisService is the same folder as service, now with
    // an acceptable mode. Only the path differs.
    ASSERT_TRUE(QFile::link(QDir(tmp.path()).filePath("lib"), QDir(tmp.path()).filePath("linked")));
    HelperOptions options;
    options.dir = work;
    options.serviceDir = QDir(tmp.path()).filePath("linked/corvantisService");
    // The digest "00" does not match the core either, yet the error has to name the link.
    EXPECT_FALSE(ServiceControl(options, {helperSource, "00"}).install(&error));
    EXPECT_TRUE(error.contains("link")) << qPrintable(error);
    // Looks through the direct path, so it covers both refused attempts.
    EXPECT_FALSE(QFile::exists(installed("corvantisService")));
}

// Run through pkexec the helper installs only the new token of the user who asked: naming
// another user's working folder installs nothing.
TEST_F(InstallFixture, ThroughPkexecOnlyTheCallersTokenIsInstalled) {
    // The test's own user wrote the token in SetUp, so its owner is getuid(): with uid 1000,
    // caller 1000 installs and caller 1001 is refused. The second install reuses the token file of
    // the first.
    const struct {
        const char *name;
        std::optional<uid_t> caller;
        bool installs;
    } cases[] = {
        {"run directly", std::nullopt, true},
        {"the token's owner asked", ::getuid(), true},
        {"another user asked", ::getuid() + 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before installed; otherwise the refused case would find its files
        // and fail.
        QDir(service).removeRecursively();
        QString error;
        EXPECT_EQ(control(c.caller).run({"install"}, &error), c.installs) << qPrintable(error);
        EXPECT_EQ(QFile::exists(installed("helper.token")), c.installs);
        if (!c.installs) {
            EXPECT_TRUE(error.contains("is not the caller's")) << qPrintable(error);
            EXPECT_FALSE(QFile::exists(installed("corvantisService")));
        }
    }
}

// Through pkexec the installed copy is started by the helper itself, with the folder and port of
// its definition: that start is root's own, not a caller's options to refuse.
TEST_F(InstallFixture, AnInstallThroughPkexecStartsTheInstalledHelper) {
    // A real executable is needed here, since the start step runs the installed copy; the
    // fixture's helperBytes are only text.
    const QString program = QDir(qEnvironmentVariable("OV_TEST_BIN_DIR")).filePath("resources/corvantisService");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << qPrintable(program);
    HelperOptions options;
    options.port = 0;
    options.dir = work;
    options.serviceDir = service;
    options.caller = ::getuid();
    const ServiceControl::Sources sources{program, QCryptographicHash::hash(coreBytes, QCryptographicHash::Sha256).toHex()};
    // pkexec sets this variable to the uid of the user who called it, and a started child process
    // inherits it by default. It is unset right after the run so that later steps and tests do not
    // see it.
    qputenv("PKEXEC_UID", QByteArray::number(::getuid()));
    QString error;
    const bool started = ServiceControl(options, sources).run({"install", "start"}, &error);
    qunsetenv("PKEXEC_UID");
    // These are EXPECT checks, so a failure still reaches the stop below, which keeps a started
    // helper from outliving the temporary folder.
    EXPECT_TRUE(started) << qPrintable(error) << read(installed("corvantisService.log")).constData();
    EXPECT_NE(ServiceControl::runningInstance(service), 0);
    EXPECT_TRUE(ServiceControl(options, sources).run({"stop"}, &error)) << qPrintable(error);
}
