/*
 * Runs the built core program as a child process and checks it from outside: its output, exit
 * codes, HTTP controller and handling of the configuration pipe. Most tests go through CoreRun,
 * which makes the pipe, starts the core on it and kills the core when it goes out of scope. A test
 * then hands over a JSON configuration and watches what the core answers or how it ends.
 * Environment variables make the core record its input, crash on a timer or leave the pipe
 * unopened.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/core_config_fixture.h"
#include "tests/support/http_probe.h"
#include "tests/support/test_util.h"

namespace {

using ov::test::freeLocalPort;

// The core started on a fresh pipe in a temporary working directory.
struct CoreRun {
    // Declared first because `pipe` and `record` are built from it in declaration order. It is
    // also destroyed last, so the folder outlives the core process.
    QTemporaryDir dir;
    QString pipe = dir.filePath("config.pipe");
    QString record = dir.filePath("received");
    QProcess core;

    explicit CoreRun(const QStringList &extraEnvironment = {}) {
        // The pipe has to exist before the core starts, since its path is passed on the command
        // line.
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANTISCORE_RECORD_CONFIG", record);
        // Splits at the first `=` only, so a value may itself contain one:
        // "CORVANTISCORE_CRASH_AFTER_MS=300" gives that name and "300".
        for (const QString &pair : extraEnvironment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        core.setProcessEnvironment(env);
        core.start(OV_CORE_PROGRAM, {"run", "-c", pipe, "-D", dir.path()});
        EXPECT_TRUE(core.waitForStarted());
    }
    // Runs before the members are destroyed, so the core has ended by the time its working
    // directory is removed.
    ~CoreRun() {
        core.kill();
        core.waitForFinished();
    }

    // Blocks until the core has opened the pipe and taken everything.
    void hand(const QByteArray &bytes) {
        // Opening a FIFO for writing waits for a reader, so this hangs if the core never opens its
        // end. Closing it gives the core its end of input. A failed ASSERT leaves only this
        // function, and the calling test goes on.
        QFile writer(pipe);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        ASSERT_EQ(writer.write(bytes), bytes.size());
        writer.close();
    }

    QString lastErrorLine() {
        const QStringList lines = QString::fromUtf8(core.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

}  // namespace

TEST(CoreProgram, VersionLineMatchesTheLibrarysCheck) {
    QProcess core;
    core.start(OV_CORE_PROGRAM, {"version"});
    ASSERT_TRUE(core.waitForFinished());
    EXPECT_EQ(core.exitCode(), 0);
    // Group 1 takes in an optional suffix such as "-beta", so a suffixed build fails the exact
    // comparison below.
    const auto match = QRegularExpression(R"(version (\d+\.\d+\.\d+(-\w+)?))").match(QString::fromUtf8(core.readAllStandardOutput()));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1), "1.13.212");
}

TEST(CoreProgram, ReadsThePipeWholeAndServesTheController) {
    CoreRun run;
    const quint16 port = freeLocalPort();
    QJsonObject root = ov::test::coreConfig(port, 443, "s3");
    // The core refuses unknown fields: odd and long texts travel as tags of unused outbounds.
    QJsonArray outbounds = root["outbounds"].toArray();
    outbounds.append(QJsonObject{{"type", "block"}, {"tag", QString(1024 * 1024, QLatin1Char('x'))}});  // far beyond a pipe's buffer
    outbounds.append(QJsonObject{{"type", "block"}, {"tag", QStringLiteral("it's \"quoted\"\nand 中文")}});
    root["outbounds"] = outbounds;
    // Kept for the comparison at the end, trailing newline included.
    const QByteArray bytes = ov::test::toJson(root) + "\n";
    run.hand(bytes);

    const QUrl url(QStringLiteral("http://127.0.0.1:%1/proxies").arg(port));
    // Up once it refuses a request without the secret, a small answer. The listing carries the
    // long tag twice (2 MB) and takes a while to build and read, in a sanitizer build over 500 ms.
    ASSERT_TRUE(ov::test::waitUntil([&] { return ov::test::httpRequest("GET", url, {}, {}, 500).status != 0; }));
    EXPECT_EQ(ov::test::httpRequest("GET", url).status, 401);
    const ov::test::HttpAnswer answer = ov::test::httpRequest("GET", url, {{"Authorization", "Bearer s3"}}, {}, 20000);
    EXPECT_EQ(answer.status, 200);
    const QJsonObject listed = QJsonDocument::fromJson(answer.body).object().value("proxies").toObject();
    EXPECT_TRUE(listed.contains(QString(1024 * 1024, QLatin1Char('x'))));
    // Neither the refused request nor the large listing may have ended the core.
    EXPECT_EQ(run.core.state(), QProcess::Running);

    QFile received(run.record);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_TRUE(received.readAll() == bytes);
}

TEST(CoreProgram, FailuresEndWithOneFatalLine) {
    struct Case {
        const char *name;
        QByteArray config;
        const char *line;
    };
    QJsonObject noBtt = ov::test::coreConfig(freeLocalPort(), 443, "s");
    QJsonArray outbounds;
    // Copies every outbound but "btt", which leaves the missing group as the one change to the
    // configuration.
    for (const QJsonValue &o : noBtt["outbounds"].toArray())
        if (o.toObject().value("tag") != "btt") outbounds.append(o);
    noBtt["outbounds"] = outbounds;
    const Case cases[] = {
        {"not JSON", "nothing\n", "FATAL[0000] decode config: "},
        {"missing group", ov::test::toJson(noBtt) + "\n", "FATAL[0000] decode config: missing selector group \"btt\""},
    };
    // Each case gets its own core and pipe, because a core that fails on its configuration exits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CoreRun run;
        run.hand(c.config);
        ASSERT_TRUE(run.core.waitForFinished());
        EXPECT_EQ(run.core.exitCode(), 1);
        // Compares the start only, so the "not JSON" case leaves the decoder's own wording after
        // the prefix open.
        EXPECT_TRUE(run.lastErrorLine().startsWith(QString::fromUtf8(c.line))) << run.lastErrorLine().toStdString();
    }

    // Holds a port the system chose until the test ends, so the core given the same port as its
    // controller cannot bind it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    CoreRun busy;
    busy.hand(ov::test::toJson(ov::test::coreConfig(taken.serverPort(), 443, "s")));
    ASSERT_TRUE(busy.core.waitForFinished());
    EXPECT_TRUE(busy.lastErrorLine().endsWith("bind: address already in use")) << busy.lastErrorLine().toStdString();

    QProcess usage;
    // There is no `-D` here and nothing writes to the `-c` path, so the core has to end by itself.
    usage.start(OV_CORE_PROGRAM, {"run", "-c", "/tmp/x"});
    ASSERT_TRUE(usage.waitForFinished());
    EXPECT_EQ(usage.exitCode(), 1);
}

TEST(CoreProgram, CrashOptionEndsTheCoreAfterItStarted) {
    CoreRun run({"CORVANTISCORE_CRASH_AFTER_MS=0"});
    run.hand(ov::test::toJson(ov::test::coreConfig(freeLocalPort(), 443, "s")));
    ASSERT_TRUE(run.core.waitForFinished());
    EXPECT_EQ(run.core.exitCode(), 1);
    EXPECT_EQ(run.lastErrorLine(), "FATAL[0000] crashed as asked");
}

TEST(CoreProgram, NeverOpenOptionLeavesThePipeWithoutReader) {
    CoreRun run({"CORVANTISCORE_NEVER_OPEN_CONFIG=1", "CORVANTISCORE_CRASH_AFTER_MS=300"});
    // Five waits of 40 ms make about 200 ms, which stays below the 300 ms crash timer, so the core
    // should still be running at the check after the loop.
    for (int i = 0; i < 5; ++i) {
        ov::test::spin(40);  // nothing to await: samples the pipe until the core ends
        // Without O_NONBLOCK this open would wait for a reader; with it, a pipe nobody reads fails
        // at once with ENXIO.
        const int fd = ::open(QFile::encodeName(run.pipe).constData(), O_WRONLY | O_NONBLOCK);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, ENXIO);  // no reader
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(run.core.state(), QProcess::Running);
    ASSERT_TRUE(run.core.waitForFinished());  // and the crash option still works without a configuration
    EXPECT_EQ(run.lastErrorLine(), "FATAL[0000] crashed as asked");
}
