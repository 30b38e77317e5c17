/*
 * Runs the host code and the real helper program together: the host prepares a temporary home,
 * installs the helper through its channel call and then sends it requests over the loopback
 * address. The runner stands where the elevation prompt would be, so exchanging it plays a
 * successful install or a dismissed prompt, and a changed core makes the helper itself refuse. The
 * working directory has to be prepared before the first install, since that step puts the helper
 * program into the home. The last test leaves the host out and starts the helper directly, to see
 * which options it takes through pkexec.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "host/helper_service_client.h"
#include "host/helper_service_installer.h"
#include "host/helper_token.h"
#include "host/host_defaults.h"
#include "host/host_resources.h"
#include "host/platform/elevation_runner.h"
#include "host/working_directory.h"
#include "tests/host/direct_helper_runner.h"
#include "tests/host/host_fixture.h"
#include "tests/host/temp_home.h"
#include "tests/support/test_util.h"

#include <unistd.h>


namespace {

using ov::test::DirectRunner;
using ov::test::freeLocalPort;

// A prompt the user dismissed: nothing runs.
struct DismissedPrompt : ov::host::ElevationRunner {
    // Ignores its arguments and starts no process. 126 is the exit status pkexec gives when its
    // dialog is dismissed.
    ov::host::ElevationOutcome run(const QString &, const QStringList &) override {
        return {true, 126, QStringLiteral("Request dismissed")};
    }
};

}  // namespace

// The host prepares a fresh home from the real data folder, installs the real helper stand-in
// through the channel and talks to it on the loopback address with the token it wrote.
TEST(HelperEndToEnd, HostPreparesInstallsAndTalksWithTheToken) {
    ov::test::TempHome home(QStringLiteral("e2e home 'x'"));
    QTemporaryDir conf;
    // The preparer is handed a pointer to this object, so it is declared before the fixture and
    // outlives it.
    ov::host::HostDefaults defaults(QDir(conf.path()).filePath(QStringLiteral("host_defaults.json")));
    ov::test::HostFixture f;
    const QString resources = ov::host::HostResources::dataFolder();  // the build's, beside this test
    ASSERT_TRUE(QFileInfo::exists(QDir(resources).filePath(QStringLiteral("corvantisService.sha256"))));

    f.plugin.workingDirectoryPreparer().setResourceFolder(resources);
    f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
    f.plugin.prepareWorkingDirectory();
    const QString helper = home.workingFile(QStringLiteral("corvantisService"));
    ASSERT_TRUE(QFileInfo(helper).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(home.workingFile(QStringLiteral("ruleset/geoip-cn.srs"))));
    EXPECT_TRUE(QFileInfo::exists(home.workingFile(QStringLiteral("ui/index.html"))));

    // Chosen before the helper runs, because the runner's options and the client's base address
    // both need the number.
    const quint16 port = freeLocalPort();
    QTemporaryDir lib;
    const QString service = QDir(lib.path()).filePath(QStringLiteral("corvantisService"));
    const auto runner = std::make_shared<DirectRunner>(port, service);
    // A destructor does the stopping, so the helper is ended even when a fatal assertion leaves
    // the test early. It is declared after the home and the service folder, which therefore still
    // exist when it runs the program from the one to stop the helper of the other.
    struct StopHelper {
        QString helper;
        QStringList options;
        ~StopHelper() { ov::host::runAndWait(helper, options + QStringList{QStringLiteral("stop")}); }
    } stopAtEnd{helper, runner->options()};

    f.plugin.helperServiceInstaller().setRunner(runner);
    f.plugin.helperServiceInstaller().setResourceFolder(resources);
    const auto installed = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->value, QVariant(true));
    EXPECT_TRUE(f.appCalls.isEmpty());

    auto &client = f.plugin.helperServiceClient();
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const auto info = QCoro::waitFor(client.postToHelperService(QStringLiteral("info")));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value(QStringLiteral("mode")), QVariant(QStringLiteral("service-mode")));
    EXPECT_EQ(info->value(QStringLiteral("singboxStatus")), QVariant(QStringLiteral("stopped")));

    const auto dns = QCoro::waitFor(client.postToHelperService(
        QStringLiteral("macCmd"), {{QStringLiteral("cmd"), QStringLiteral("resolvectl dns 'lo0' '172.19.0.1'")}}));
    EXPECT_TRUE(dns.has_value());
    // Everything the helper keeps is in its own folder; nothing of it in the user's.
    QFile log(QDir(service).filePath(QStringLiteral("dns-commands.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // One JSON array for each command, with the words already split and unquoted.
    EXPECT_EQ(log.readAll(), QByteArray("[\"resolvectl\",\"dns\",\"lo0\",\"172.19.0.1\"]\n"));
    for (const char *name : {"dns-commands.log", "corvantisService.log", "corvantisService.pid", "corvantisService.service"})
        EXPECT_FALSE(QFileInfo::exists(home.workingFile(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(QFileInfo(QDir(service).filePath(QStringLiteral("corvantiscore"))).isExecutable());

    // A caller without the token gets nothing.
    QTemporaryDir other;
    QFile wrong(QDir(other.path()).filePath(QStringLiteral("helper.token")));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("not-the-token");
    wrong.close();
    ov::host::HelperServiceClient stranger;
    // Same address as the working client, so the token is the only thing that differs. The refusal
    // reaches the caller as an empty optional.
    stranger.setBaseUrl(client.baseUrl());
    stranger.setTokenFile(wrong.fileName());
    EXPECT_FALSE(QCoro::waitFor(stranger.postToHelperService(QStringLiteral("info"))).has_value());

    // Installing again replaces the running instance, which then takes the new token.
    const QString firstToken = ov::host::HelperToken::read(client.tokenFile());
    const auto again = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->value, QVariant(true));
    EXPECT_NE(ov::host::HelperToken::read(client.tokenFile()), firstToken);
    // The test hands the client nothing new after the reinstall; the same object has to get
    // through with the token now in force.
    EXPECT_TRUE(QCoro::waitFor(client.postToHelperService(QStringLiteral("info"))).has_value());
}

// A reinstall that is cancelled at the prompt, or that the helper refuses (a core that is not the
// built one), leaves the running helper in service with the token it knows.
TEST(HelperEndToEnd, ACancelledOrFailedReinstallKeepsTheRunningHelperReachable) {
    ov::test::TempHome home;
    QTemporaryDir conf;
    ov::host::HostDefaults defaults(QDir(conf.path()).filePath(QStringLiteral("host_defaults.json")));
    ov::test::HostFixture f;
    const QString resources = ov::host::HostResources::dataFolder();
    f.plugin.workingDirectoryPreparer().setResourceFolder(resources);
    f.plugin.workingDirectoryPreparer().setDefaults(&defaults);
    f.plugin.prepareWorkingDirectory();
    const quint16 port = freeLocalPort();
    QTemporaryDir lib;
    const auto runner = std::make_shared<DirectRunner>(port, QDir(lib.path()).filePath(QStringLiteral("corvantisService")));
    // As in the test above, stops the helper on any way out of the test, while its program and
    // service folder are still there.
    struct StopHelper {
        QString helper;
        QStringList options;
        ~StopHelper() { ov::host::runAndWait(helper, options + QStringList{QStringLiteral("stop")}); }
    } stopAtEnd{home.workingFile(QStringLiteral("corvantisService")), runner->options()};
    f.plugin.helperServiceInstaller().setResourceFolder(resources);
    f.plugin.helperServiceInstaller().setRunner(runner);
    auto &client = f.plugin.helperServiceClient();
    client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const auto installed = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
    ASSERT_TRUE(installed.has_value());
    ASSERT_EQ(installed->value, QVariant(true));
    // The starting point for both halves: the helper answers before anything goes wrong, so a
    // later silence would be due to the reinstall.
    ASSERT_TRUE(QCoro::waitFor(client.postToHelperService(QStringLiteral("info"))).has_value());

    f.plugin.helperServiceInstaller().setRunner(std::make_shared<DismissedPrompt>());
    const auto dismissed = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
    // A cancelled install is still an answered call, with the value false; it is not a missing
    // answer.
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(dismissed->value, QVariant(false));
    EXPECT_TRUE(QCoro::waitFor(client.postToHelperService(QStringLiteral("info"))).has_value());

    QFile core(home.workingFile(QStringLiteral("corvantiscore")));
    // Appending keeps the core in place and changes only its contents. The working runner is put
    // back below, so this time the helper gets to run and does the refusing itself.
    ASSERT_TRUE(core.open(QIODevice::Append));
    core.write("\n# changed by someone\n");
    core.close();
    f.plugin.helperServiceInstaller().setRunner(runner);
    const auto refused = f.call(QStringLiteral("install_service"), {}, ov::test::kInstallWaitMs);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value, QVariant(false));
    EXPECT_TRUE(QCoro::waitFor(client.postToHelperService(QStringLiteral("info"))).has_value());
    // A refused install must not leave a half-finished token in the working folder. That the old
    // one still counts is shown by the request above.
    EXPECT_FALSE(QFileInfo::exists(home.workingFile(QStringLiteral("helper.token.new"))));
}

// Through pkexec a user names only the working folder: a service folder of their choice (created
// and written as root wherever they say) or another port is refused before anything happens.
TEST(HelperEndToEnd, ThroughPkexecTheServiceFolderAndPortAreNotTheCallers) {
    // Taken from the program folder, so this test needs no prepared home.
    const QString helper = QDir(ov::host::HostResources::programFolder()).filePath(QStringLiteral("corvantisService"));
    QTemporaryDir dir;
    const QString serviceDir = QDir(dir.path()).filePath(QStringLiteral("planted/service"));
    const struct {
        const char *name;
        QStringList options;
    } cases[] = {
        {"service folder", {QStringLiteral("--service-dir"), serviceDir}},
        {"port", {QStringLiteral("--port"), QStringLiteral("19035")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // pkexec sets this variable to the uid of its caller. Setting it by hand puts the helper
        // in that situation without a prompt and without root.
        environment.insert(QStringLiteral("PKEXEC_UID"), QString::number(::getuid()));
        process.setProcessEnvironment(environment);
        // The actions asked for are only stop and uninstall, and --dir is an option the caller may
        // give. What gets the call refused is therefore the extra option of the case.
        process.start(helper, c.options + QStringList{QStringLiteral("--dir"), dir.path(), QStringLiteral("stop"),
                                                      QStringLiteral("uninstall")});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().contains("not taken through pkexec"));
        // planted is the parent of the service folder asked for, so its absence shows that not
        // even the first level was created.
        EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("planted"))));
    }
    // Without pkexec the same folder is the caller's own business.
    QProcess process;
    // Runs with the environment of the test itself, so the expected success depends on the tests
    // not being started through pkexec.
    process.start(helper, {QStringLiteral("--service-dir"), serviceDir, QStringLiteral("stop")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}
