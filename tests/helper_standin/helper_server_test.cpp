/*
 * Tests the helper's HTTP server from the outside, with real connections on a port the system
 * picks, and from the inside through its counters, its log and the files it leaves. The fixture
 * lays out a user's folder and a service folder, each with its own core script, so a test can see
 * which of the two was run. Requests pass the checks on head, host and token first, then the allow
 * list, and only then reach a command or the core. Tests that need other limits take the server
 * down, empty the temporary folder and start again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standins/helper/helper_log.h"
#include "standins/helper/helper_server.h"
#include "tests/helper_standin/raw_request.h"
#include "tests/support/test_util.h"

using ov::standins::HelperOptions;
using ov::standins::HelperServer;
using ov::test::rawPost;
using ov::test::RawResponse;

namespace {

// Opening truncates, so a second call replaces the contents, and it follows a link in the last
// place. A short write or a failed change of permissions counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    f.close();
    return !executable || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A stand-in core: answers "version"; "run" stays up until terminated, or fails when the file
// "fail" exists in its working folder.
const QByteArray kFakeCore = R"(#!/bin/sh
if [ "$1" = version ]; then echo "sing-box version 1.13.212"; exit 0; fi
if [ -e fail ]; then echo "starting"; echo "FATAL: decode config: unexpected end" >&2; exit 3; fi
exec sleep 30
)";

// What a user might put in place of the core in their own folder: it must never run.
const QByteArray kUserCore = R"(#!/bin/sh
touch "$(dirname "$0")/user core ran"
echo "user core"
exec sleep 30
)";

struct ServerFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString dir;         // the user's working folder
    QString serviceDir;  // the helper's own, with the installed core
    // Declared after tmp, so it is destroyed first, while its folders still exist.
    std::unique_ptr<HelperServer> server;
    QByteArray token = "f00dfeed";

    void SetUp() override { startServer({}); }

    // Overwrites the port and both folders in the options, so a caller sets only the limits. It
    // has to find the folder without the pipe, because mkfifo fails on a name that exists; a test
    // that starts a second server therefore empties tmp first.
    void startServer(HelperOptions options) {
        dir = QDir(tmp.path()).filePath("work dir");
        serviceDir = QDir(tmp.path()).filePath("service");
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QDir().mkpath(serviceDir));
        ASSERT_EQ(::chmod(QFile::encodeName(serviceDir).constData(), 0755), 0);
        // The line end is not part of the token, as requests send it without one.
        ASSERT_TRUE(writeFile(QDir(serviceDir).filePath("helper.token"), token + "\n"));
        ASSERT_TRUE(writeFile(QDir(serviceDir).filePath("corvantiscore"), kFakeCore, true));
        ASSERT_TRUE(writeFile(QDir(dir).filePath("corvantiscore"), kUserCore, true));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe()).constData(), 0600), 0);
        options.port = 0;
        options.dir = dir;
        options.serviceDir = serviceDir;
        // Without this the new server would be built while the old one is still alive, as the
        // assignment drops the old one last.
        server.reset();
        server = std::make_unique<HelperServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << qPrintable(error);
    }
    QString pipe() const { return dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34"; }
    bool userCoreRan() const { return QFile::exists(QDir(dir).filePath("user core ran")); }

    // Asks the server for its port, since the options hold 0, so it can be used only after a
    // successful start.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server->port()); }
    RawResponse post(const QByteArray &path, const QByteArray &body = {}) {
        return rawPost(server->port(), path, {{"Host", host()}, {"X-Corvantis-Token", token}}, body);
    }
    // Built through QJsonDocument so that the quotes and backslashes of the line are escaped for
    // JSON.
    RawResponse cmd(const QByteArray &path, const QString &line) {
        return post(path, QJsonDocument(QJsonObject{{"cmd", line}}).toJson(QJsonDocument::Compact));
    }
    QJsonObject info() { return QJsonDocument::fromJson(post("/info").body).object(); }
    QString quoted(const QString &path) const { return "'" + QString(path).replace("'", "'\\''") + "'"; }
    QString coreRunLine() const {
        return quoted(dir + "/corvantiscore") + " run -c " + quoted(pipe()) + " -D " + quoted(dir);
    }
};

}  // namespace

// f00d would pass a comparison that stops at the shorter length, and f00dfeee differs in the last
// character only. The host has to be the address with the right port: localhost leads to the same
// server and is refused all the same, which also keeps out a web page whose own name was made to
// resolve to 127.0.0.1.
TEST_F(ServerFixture, RefusesAWrongTokenOrHostWithAPlainTextForbidden) {
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    const Case cases[] = {
        {"no token", {{"Host", host()}}},
        {"wrong token", {{"Host", host()}, {"X-Corvantis-Token", "f00dfeee"}}},
        {"token prefix", {{"Host", host()}, {"X-Corvantis-Token", "f00d"}}},
        {"no host", {{"X-Corvantis-Token", token}}},
        {"localhost", {{"Host", "localhost:" + QByteArray::number(server->port())}, {"X-Corvantis-Token", token}}},
        {"rebound name", {{"Host", "evil.example"}, {"X-Corvantis-Token", token}}},
        {"other port", {{"Host", "127.0.0.1:1"}, {"X-Corvantis-Token", token}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawResponse r = rawPost(server->port(), "/info", c.headers);
        EXPECT_EQ(r.status, 403);
        EXPECT_FALSE(QJsonDocument::fromJson(r.body).isObject());
    }
    // The same request with the right headers passes, so the refusals above are due to the headers
    // alone.
    EXPECT_EQ(post("/info").status, 200);
}

// A known path with the wrong method is answered like an unknown path, with 404. [1] is valid JSON
// but no object, hence 400, while the empty body that info() sends is accepted.
TEST_F(ServerFixture, InfoTellsModeCoreStatusAndLastError) {
    const QJsonObject i = info();
    EXPECT_EQ(i.value("mode").toString(), "service-mode");
    EXPECT_EQ(i.value("singboxStatus").toString(), "stopped");
    EXPECT_TRUE(i.value("lastError").isString());
    EXPECT_EQ(rawPost(server->port(), "/info", {{"Host", host()}, {"X-Corvantis-Token", token}}, {}, "GET").status, 404);
    EXPECT_EQ(post("/other").status, 404);
    EXPECT_EQ(post("/info", "[1]").status, 400);
}

TEST_F(ServerFixture, MacCmdRecordsDnsCommandsAndRefusesTheRest) {
    EXPECT_EQ(cmd("/macCmd", "resolvectl dns 'eth0' '10.0.0.1' '::1'").status, 200);
    EXPECT_EQ(cmd("/macCmd", "resolvectl revert 'eth0'").status, 200);
    for (const char *line : {"ls /", "resolvectl dns 'eth0' '1.1.1.1'; id", "sh -c id"}) {
        SCOPED_TRACE(line);
        const RawResponse r = cmd("/macCmd", QString::fromUtf8(line));
        EXPECT_EQ(r.status, 403);
        EXPECT_FALSE(QJsonDocument::fromJson(r.body).isObject());
    }
    // Exactly two lines: refused commands leave no record, and the one that begins with a valid
    // dns command is refused whole, so its first half is not recorded either.
    QFile log(server->dnsLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("[\"resolvectl\",\"dns\",\"eth0\",\"10.0.0.1\",\"::1\"]\n"
                                        "[\"resolvectl\",\"revert\",\"eth0\"]\n"));
}

TEST_F(ServerFixture, MacCmdRunsTheVersionQueryOfTheInstalledCoreNotTheUsers) {
    const RawResponse r = cmd("/macCmd", quoted(dir + "/corvantiscore") + " version");
    ASSERT_EQ(r.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(reply.value("msg").toString(), "sing-box version 1.13.212\n");
    // The default of -1 keeps a reply without a code from passing as exit status 0.
    EXPECT_EQ(reply.value("code").toInt(-1), 0);
    EXPECT_FALSE(userCoreRan());
}

// The script turns into sleep 30, so the stop has a live process to end; the core would not have
// finished by itself in the time this test allows.
TEST_F(ServerFixture, StartKeepsTheInstalledCoreAndStopEndsIt) {
    ASSERT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    ASSERT_TRUE(ov::test::waitUntil([&] { return info().value("singboxStatus") == "running"; }, 3000));
    EXPECT_FALSE(userCoreRan());
    ASSERT_EQ(post("/stopSingbox").status, 200);
    const QJsonObject i = info();
    EXPECT_EQ(i.value("singboxStatus").toString(), "stopped");
    EXPECT_EQ(i.value("lastError").toString(), "");  // a requested stop is no failure
}

TEST_F(ServerFixture, ALinkInPlaceOfThePipeIsRefused) {
    // The name has to be free, since QFile::link does not replace an existing file.
    ASSERT_TRUE(QFile::remove(pipe()));
    ASSERT_TRUE(writeFile(QDir(tmp.path()).filePath("secret"), "root only"));
    ASSERT_TRUE(QFile::link(QDir(tmp.path()).filePath("secret"), pipe()));
    EXPECT_EQ(cmd("/startSingbox", coreRunLine()).status, 403);
    EXPECT_EQ(info().value("singboxStatus").toString(), "stopped");
}

TEST_F(ServerFixture, ACoreThatFailsTellsHowItEndedButNotWhatItWrote) {
    // The root core may have read a file of root's; what it printed stays in the helper's log.
    ASSERT_TRUE(writeFile(QDir(serviceDir).filePath("fail"), ""));
    // The script looks for fail by its bare name. It finds the file only because the core is
    // started in the service folder and not in the user's.
    ASSERT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    ASSERT_TRUE(ov::test::waitUntil([&] { return !info().value("lastError").toString().isEmpty(); }, 3000));
    const QJsonObject i = info();
    EXPECT_EQ(i.value("singboxStatus").toString(), "stopped");
    // 3 is the script's own exit status. The FATAL line it wrote is not repeated to the caller.
    EXPECT_EQ(i.value("lastError").toString(), "the core exited with status 3; see the helper's log");
}

// The last line is a correct launch with something added, which shows that a matching beginning is
// not enough.
TEST_F(ServerFixture, StartRefusesAnythingButTheCoreRunLine) {
    for (const QString &line : {QStringLiteral("sleep 30"), quoted(dir + "/corvantiscore") + " version",
                                coreRunLine() + " ; id"}) {
        SCOPED_TRACE(qPrintable(line));
        EXPECT_EQ(cmd("/startSingbox", line).status, 403);
    }
    EXPECT_EQ(info().value("singboxStatus").toString(), "stopped");
}

// The first half shows that the link in the user's folder is not touched, as the log is kept
// elsewhere. The second puts the link where the log really is: the command is then answered with
// code 1 in its reply, and the file behind the link stays as it was.
TEST_F(ServerFixture, LogsGoToTheServiceFolderAndNeverThroughALink) {
    // Links planted where the logs are, in the user's folder and in the service folder.
    const QString victim = QDir(tmp.path()).filePath("victim");
    ASSERT_TRUE(writeFile(victim, "untouched\n"));
    ASSERT_TRUE(QFile::link(victim, QDir(dir).filePath("dns-commands.log")));
    EXPECT_EQ(cmd("/macCmd", "resolvectl revert 'utun19827'").status, 200);
    QFile log(QDir(serviceDir).filePath("dns-commands.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("[\"resolvectl\",\"revert\",\"utun19827\"]\n"));
    log.close();

    ASSERT_TRUE(QFile::remove(log.fileName()));
    ASSERT_TRUE(QFile::link(victim, log.fileName()));
    const RawResponse r = cmd("/macCmd", "resolvectl revert 'utun19827'");
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("code").toInt(), 1);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("untouched\n"));
}

TEST(HelperServerStart, NeedsAPrivateServiceFolderWithAToken) {
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).filePath("service");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QString error;
    EXPECT_FALSE(HelperServer(HelperOptions{0, tmp.path(), folder, false}).start(&error));
    EXPECT_TRUE(error.contains("helper.token"));

    // A token that is a link is no token.
    ASSERT_TRUE(writeFile(QDir(tmp.path()).filePath("planted"), "f00dfeed"));
    ASSERT_TRUE(QFile::link(QDir(tmp.path()).filePath("planted"), QDir(folder).filePath("helper.token")));
    // The file behind the link holds a usable token, so the link itself is the only reason left
    // for the refusal.
    EXPECT_FALSE(HelperServer(HelperOptions{0, tmp.path(), folder, false}).start(&error));
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath("helper.token")));
    ASSERT_TRUE(writeFile(QDir(folder).filePath("helper.token"), "f00dfeed"));
    // The server is a temporary and is gone at the end of this statement, so the next one can be
    // started on the same folder.
    EXPECT_TRUE(HelperServer(HelperOptions{0, tmp.path(), folder, false}).start(&error)) << qPrintable(error);

    // A folder others may write is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // The token has just been accepted, so the mode is the only thing that changed. 0777 adds
    // writing for the group and for others.
    EXPECT_FALSE(HelperServer(HelperOptions{0, tmp.path(), folder, false}).start(&error));
    EXPECT_TRUE(error.contains("other users")) << qPrintable(error);
}

namespace {

// A raw connection that sends what it is told and collects what comes back.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    // Returns before the connection stands, so connected() comes next. The handler captures this,
    // so the object has to stay where it is; the flood below holds its clients through pointers
    // for that reason.
    explicit RawClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return ov::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    // Also true when the connection could not be made, so a test that waits for the helper to hang
    // up asserts connected() first.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // For HTTP/1.1 403 Forbidden the second word gives 403. The result is 0 as long as there is no
    // status line to read, so waiting for another value means waiting for an answer.
    int status() const {
        const QList<QByteArray> line = received.left(received.indexOf("\r\n")).split(' ');
        return line.size() >= 2 ? line[1].toInt() : 0;
    }
};

// Ends with the blank line that completes a head. It adds no Content-Length, so a caller that
// wants to announce a body has to pass one.
QByteArray head(const QByteArray &path, const QList<QPair<QByteArray, QByteArray>> &headers) {
    QByteArray out = "POST " + path + " HTTP/1.1\r\n";
    for (const auto &[name, value] : headers) out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

}  // namespace

// The announced length is 1 GiB in both cases. The token is judged before the size: without it the
// answer is 403, and only a caller who has it gets the 413 about the length.
TEST_F(ServerFixture, AHugeBodyIsRefusedOnTheHeadBeforeAnyOfItIsRead) {
    struct Case {
        const char *name;
        bool withToken;
        int status;
    };
    const Case cases[] = {{"without the token", false, 403}, {"with the token", true, 413}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->port());
        ASSERT_TRUE(client.connected());
        QList<QPair<QByteArray, QByteArray>> headers{{"Host", host()}, {"Content-Length", "1073741824"}};
        if (c.withToken) headers.append(qMakePair(QByteArray("X-Corvantis-Token"), token));
        client.socket.write(head("/macCmd", headers));
        // No byte of the body was sent: the answer comes from the head alone, and the helper hangs up.
        ASSERT_TRUE(ov::test::waitUntil([&] { return client.status() != 0 && client.closed(); }, 5000));
        EXPECT_EQ(client.status(), c.status);
    }
    EXPECT_EQ(post("/info").status, 200);
}

// The 411 cases are those where the length of the body is not given by one plain number. Two
// lengths, 2 and 9, would leave open where the next request starts. A repeated token is refused
// even though both copies are right. The endless head sends 20000 bytes of padding and no blank
// line, so the helper has to decide before the head is complete.
TEST_F(ServerFixture, MalformedHeadsAreRefusedAndTheConnectionEnds) {
    const QList<QPair<QByteArray, QByteArray>> auth{{"Host", host()}, {"X-Corvantis-Token", token}};
    struct Case {
        const char *name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"chunked body", head("/macCmd", auth + QList<QPair<QByteArray, QByteArray>>{{"Transfer-Encoding", "chunked"}}), 411},
        {"two lengths", head("/macCmd", auth + QList<QPair<QByteArray, QByteArray>>{{"Content-Length", "2"}, {"Content-Length", "9"}}), 411},
        {"signed length", head("/macCmd", auth + QList<QPair<QByteArray, QByteArray>>{{"Content-Length", "-1"}}), 411},
        {"two tokens", head("/info", auth + QList<QPair<QByteArray, QByteArray>>{{"X-Corvantis-Token", token}}), 403},
        {"no version", "POST /info\r\nHost: " + host() + "\r\n\r\n", 400},
        {"control byte in the path", head("/in\x1bfo", auth), 400},
        {"folded header", "POST /info HTTP/1.1\r\nHost: " + host() + "\r\n continued\r\n\r\n", 400},
        {"endless head", "POST /info HTTP/1.1\r\nX-Pad: " + QByteArray(20000, 'a'), 431},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->port());
        ASSERT_TRUE(client.connected());
        client.socket.write(c.request);
        // Waits for the hang-up as well as for the status, since nothing after such a head could
        // be read as a new request with any certainty.
        ASSERT_TRUE(ov::test::waitUntil([&] { return client.status() != 0 && client.closed(); }));
        EXPECT_EQ(client.status(), c.status);
    }
}

TEST_F(ServerFixture, RequestsMayShareAConnectionUntilOneAsksToClose) {
    RawClient client(server->port());
    ASSERT_TRUE(client.connected());
    const QList<QPair<QByteArray, QByteArray>> auth{{"Host", host()}, {"X-Corvantis-Token", token}};
    client.socket.write(head("/info", auth));
    ASSERT_TRUE(ov::test::waitUntil([&] { return client.received.contains("\"mode\""); }));
    EXPECT_FALSE(client.closed());
    // Cleared so that status() below reads the second answer and not the first.
    client.received.clear();
    auto closing = auth;
    closing.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    client.socket.write(head("/info", closing));
    ASSERT_TRUE(ov::test::waitUntil([&] { return client.closed(); }));
    EXPECT_EQ(client.status(), 200);
    EXPECT_TRUE(client.received.contains("Connection: close"));
}

TEST_F(ServerFixture, IdleConnectionsAreClosedAndCappedSoACallerAlwaysGetsIn) {
    HelperOptions options;
    options.maxConnections = 8;
    options.idleTimeout = std::chrono::milliseconds(400);
    // The server goes before its folders do. removeRecursively deletes the temporary folder itself
    // as well, so it is made again before startServer fills it.
    server.reset();
    QDir(tmp.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(tmp.path()));
    startServer(options);

    // A flood of connections that never finish a request: half-open heads and silent ones. They
    // come in batches the kernel's accept queue holds, so every one of them reaches the helper.
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 20; ++i) {
            flood.push_back(std::make_unique<RawClient>(server->port()));
            // Odd numbers send the beginning of a head and stop, even ones send nothing, so both
            // kinds of unfinished request are in each batch.
            if (i % 2) flood.back()->socket.write("POST /info HTTP/1.1\r\nHost: ");
        }
        ASSERT_TRUE(ov::test::waitUntil([&] {
            // Anything but connecting will do, because the helper may already have closed some of
            // them: 120 connections are opened against a cap of 8.
            return std::all_of(flood.begin(), flood.end(), [](const auto &c) { return c->socket.state() != QAbstractSocket::ConnectingState; });
        }));
        ov::test::spin(20);  // nothing to await: checks that the helper keeps no more of them
        EXPECT_LE(server->connectionCount(), 8);
    }
    // A caller with the token is answered at once, flood or not.
    QElapsedTimer clock;
    clock.start();
    // The flood may hold all 8 places at this moment, so the helper has to make room for the new
    // connection and not turn it away.
    EXPECT_EQ(post("/info").status, 200);
    EXPECT_LT(clock.elapsed(), 3000);
    // None of the flood is kept past the idle time.
    EXPECT_TRUE(ov::test::waitUntil([&] {
        return std::all_of(flood.begin(), flood.end(), [](const auto &c) { return c->closed(); });
    }, 10000));
    EXPECT_EQ(server->connectionCount(), 0);
}

// What counts is the pipe that was open when the start was checked. If the core opened the name
// again by itself, it would read the text of secret in place of the configuration.
TEST_F(ServerFixture, TheCoreReadsThePipeTheHelperCheckedAndWorksInTheHelpersFolder) {
    // The core reads its -c a moment after the start is answered, as a real one does; meanwhile
    // the caller swaps the pipe for a link to a file only root may read.
    const QString read = QDir(tmp.path()).filePath("core-read");
    const QString cwd = QDir(tmp.path()).filePath("core-cwd");
    // Replaces the fixture's core. $3 is the path handed over after -c, the short sleep leaves
    // time for the swap below, and pwd -P gives the folder with its links resolved, to compare
    // with the canonical path at the end.
    ASSERT_TRUE(writeFile(QDir(serviceDir).filePath("corvantiscore"),
                          "#!/bin/sh\nsleep 0.3\npwd -P > '" + cwd.toUtf8() + "'\ncat \"$3\" > '" + read.toUtf8() +
                              "'\nexec sleep 30\n",
                          true));
    const QString secret = QDir(tmp.path()).filePath("secret");
    ASSERT_TRUE(writeFile(secret, "root only"));
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);

    ASSERT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    const QString moved = pipe() + ".moved";
    // Renaming keeps the pipe itself, so a descriptor the helper already holds still leads to it
    // while the old name becomes free for the link.
    ASSERT_TRUE(QFile::rename(pipe(), moved));
    ASSERT_TRUE(QFile::link(secret, pipe()));
    // The configuration goes into the pipe the helper opened, wherever its name went.
    int writer = -1;
    ASSERT_TRUE(ov::test::waitUntil([&] {
        // A non-blocking open for writing fails while nobody has the pipe open for reading, so it
        // is tried again until it succeeds. Success shows that the reading end is held.
        writer = ::open(QFile::encodeName(moved).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }, 3000));
    ASSERT_EQ(::write(writer, "config bytes", 12), 12);
    // Held open until it was read, as the host does.
    const bool arrived = ov::test::waitUntil([&] { return QFileInfo(read).size() > 0; }, 5000);
    ::close(writer);
    ASSERT_TRUE(arrived);
    QFile got(read);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("config bytes"));
    ASSERT_TRUE(ov::test::waitUntil([&] { return QFileInfo(cwd).size() > 0; }, 3000));
    QFile where(cwd);
    ASSERT_TRUE(where.open(QIODevice::ReadOnly));
    // The command line asked for the user's folder with -D, yet the core was started in the
    // service folder.
    EXPECT_EQ(QString::fromUtf8(where.readAll().trimmed()), QFileInfo(serviceDir).canonicalFilePath());
}

TEST_F(ServerFixture, OnlyANamedPipeOfTheFoldersOwnerIsHandedToTheCore) {
    struct Case {
        const char *name;
        // A fatal assertion in here leaves only the lambda; the loop then goes on to the request.
        std::function<void()> arrange;
    };
    const QString secret = QDir(tmp.path()).filePath("secret");
    ASSERT_TRUE(writeFile(secret, "root only"));
    const Case cases[] = {
        {"a link", [&] { ASSERT_TRUE(QFile::link(secret, pipe())); }},
        {"a file", [&] { ASSERT_TRUE(writeFile(pipe(), "{}")); }},
        {"another user's pipe", [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(pipe()).constData(), 0600), 0);
             ASSERT_EQ(::chown(QFile::encodeName(pipe()).constData(), ::geteuid() + 4242, ::getegid()), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each arrangement needs the name to be free. Without this, mkfifo would fail, and
        // writeFile would follow the link of the first case and overwrite secret.
        QFile::remove(pipe());
        c.arrange();
        EXPECT_EQ(cmd("/startSingbox", coreRunLine()).status, 403);
        EXPECT_EQ(info().value("singboxStatus").toString(), "stopped");
    }
}

// The command names the working folder through a link: whatever the link leads to, the helper
// hands the core nothing and starts nothing.
TEST_F(ServerFixture, ALinkAnywhereOnThePipesPathRefusesTheStart) {
    const QString via = QDir(tmp.path()).filePath("via");
    ASSERT_TRUE(QFile::link(tmp.path(), via));
    // Replaces each occurrence of the folder, so the core, the pipe and the -D argument all go
    // through the link. <tmp>/via/work dir is the same folder as <tmp>/work dir under another
    // name.
    const QString throughLink = coreRunLine().replace(dir, via + "/work dir");
    // Were nothing replaced, the request below would be an ordinary valid start.
    ASSERT_NE(throughLink, coreRunLine());
    EXPECT_EQ(cmd("/startSingbox", throughLink).status, 403);
    EXPECT_EQ(info().value("singboxStatus").toString(), "stopped");
    // The same launch by its plain path is accepted, so the refusal came from the way the folder
    // was named.
    EXPECT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    EXPECT_EQ(info().value("singboxStatus").toString(), "running");
}

TEST_F(ServerFixture, AFloodOfRefusedRequestsLeavesACountNotItsTextAndTheLogStaysSmall) {
    HelperOptions options;
    options.refusalLogInterval = std::chrono::milliseconds(200);
    server.reset();
    QDir(tmp.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(tmp.path()));
    startServer(options);
    constexpr qint64 kCap = 16 * 1024;
    ov::standins::HelperLog log(ov::standins::ServiceFolder(serviceDir), "corvantisService.log", kCap);
    ASSERT_TRUE(log.open());
    // From here on qWarning writes to this log, which the 200 lines further down rely on.
    log.install(false);

    // Long paths a stranger chose, without the token.
    const QByteArray path = "/" + QByteArray("ATTACKER-TEXT-").repeated(400);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 60; ++i) {
        RawClient client(server->port());
        ASSERT_TRUE(client.connected());
        client.socket.write(head(path, {{"Host", host()}, {"X-Corvantis-Token", "wrong"}}));
        ASSERT_TRUE(ov::test::waitUntil([&] { return client.status() != 0; }));
        EXPECT_EQ(client.status(), 403);
    }
    const auto readLog = [&] {
        QByteArray all;
        // The old copy comes first, which keeps the text in order, and both are read because the
        // log may have rolled over in the meantime.
        for (const QString &p : {log.oldCopyPath(), log.path()}) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) all += f.readAll();
        }
        return all;
    };
    ASSERT_TRUE(ov::test::waitUntil([&] { return readLog().contains("refused"); }, 3000));
    const qint64 elapsed = clock.elapsed();
    const QByteArray text = readLog();
    EXPECT_FALSE(text.contains("ATTACKER")) << text.left(300).constData();
    // The bound follows the time and not the number of requests: a flood of 1000 ms may leave 1000
    // / 200 + 2 = 7 mentions, although 60 requests were refused.
    EXPECT_LE(text.count("refused"), elapsed / 200 + 2);

    // Whatever is written, the log and its one old copy stay under the cap.
    for (int i = 0; i < 200; ++i) qWarning("helper: line %d %s", i, QByteArray(500, 'x').constData());
    EXPECT_LE(QFileInfo(log.path()).size(), kCap);
    EXPECT_LE(QFileInfo(log.oldCopyPath()).size(), kCap);
    // The log is moved aside when it is well filled and not after a few lines, so the old copy is
    // worth keeping. The two files counted below are the log and that copy.
    EXPECT_GT(QFileInfo(log.oldCopyPath()).size(), kCap / 2);
    EXPECT_EQ(QDir(serviceDir).entryList({"corvantisService.log*"}, QDir::Files).size(), 2);
}

TEST_F(ServerFixture, ACallerThatNeverReadsItsAnswersIsNotReadFromEither) {
    // A token holder pipelines requests and never reads: the helper's waiting answers stay small.
    QTcpSocket client;
    // Once this much is buffered, Qt stops taking data from the kernel. As nothing here reads, the
    // kernel's buffers fill up and the helper's answers have to wait on its own side.
    client.setReadBufferSize(4096);
    client.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(ov::test::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // Small kernel buffers on both ends, so what is not read piles up where it can be seen.
    ASSERT_TRUE(ov::test::waitUntil([&] { return server->connectionCount() == 1; }));
    // The accepted sockets are found as children of the server, so the wait above is needed:
    // before the connection is accepted there is none to find.
    for (QTcpSocket *accepted : server->findChildren<QTcpSocket *>())
        accepted->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    const QByteArray one = head("/info", {{"Host", host()}, {"X-Corvantis-Token", token}});
    client.write(one.repeated(5000));
    qint64 most = 0;
    qint64 lastPending = -1;
    // Starts at -1 like lastPending, values no sample can have, so the first round never counts as
    // still.
    qint64 lastLeft = -1;
    QElapsedTimer clock;
    clock.start();
    // Until nothing moves any more: the helper stopped reading, or it answered everything.
    for (int still = 0; still < 5 && clock.elapsed() < 4000;) {
        ov::test::spin(20);  // nothing to await: samples the buffers until they stop moving
        const qint64 pending = server->pendingOutput();
        const qint64 left = client.bytesToWrite();
        most = qMax(most, pending);
        // Counts samples in a row in which both amounts stayed the same, and one change sets it
        // back to 0. Five such samples end the loop, or the 4 seconds do.
        still = pending == lastPending && left == lastLeft ? still + 1 : 0;
        lastPending = pending;
        lastLeft = left;
    }
    // 66560 bytes at the most, however many of the 5000 requests are still waiting to be answered.
    EXPECT_LE(most, 64 * 1024 + 1024);
    // Shows that answers did pile up, so the limit above was put to the test.
    EXPECT_GT(most, 0);
}
