#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "standins/helper/helper_server.h"
#include "tests/helper_standin/raw_request.h"
#include "tests/support/test_util.h"

using ov::standins::HelperOptions;
using ov::standins::HelperServer;
using ov::test::rawPost;
using ov::test::RawResponse;

namespace {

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

struct ServerFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString dir;
    std::unique_ptr<HelperServer> server;
    QByteArray token = "f00dfeed";

    void SetUp() override {
        dir = QDir(tmp.path()).filePath("work dir");
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(writeFile(QDir(dir).filePath("helper.token"), token + "\n"));
        ASSERT_TRUE(writeFile(QDir(dir).filePath("corvantiscore"), kFakeCore, true));
        server = std::make_unique<HelperServer>(HelperOptions{0, dir, false});
        QString error;
        ASSERT_TRUE(server->start(&error)) << qPrintable(error);
    }

    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server->port()); }
    RawResponse post(const QByteArray &path, const QByteArray &body = {}) {
        return rawPost(server->port(), path, {{"Host", host()}, {"X-Corvantis-Token", token}}, body);
    }
    RawResponse cmd(const QByteArray &path, const QString &line) {
        return post(path, QJsonDocument(QJsonObject{{"cmd", line}}).toJson(QJsonDocument::Compact));
    }
    QJsonObject info() { return QJsonDocument::fromJson(post("/info").body).object(); }
    QString quoted(const QString &path) const { return "'" + QString(path).replace("'", "'\\''") + "'"; }
    QString coreRunLine() const {
        return quoted(dir + "/corvantiscore") + " run -c " + quoted(dir + "/46DCF711-A74E-20E2-01F5-487FF733DD34") +
               " -D " + quoted(dir);
    }
};

}  // namespace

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
    EXPECT_EQ(post("/info").status, 200);
}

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
    QFile log(server->dnsLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("[\"resolvectl\",\"dns\",\"eth0\",\"10.0.0.1\",\"::1\"]\n"
                                        "[\"resolvectl\",\"revert\",\"eth0\"]\n"));
}

TEST_F(ServerFixture, MacCmdRunsTheCoreVersionQuery) {
    const RawResponse r = cmd("/macCmd", quoted(dir + "/corvantiscore") + " version");
    ASSERT_EQ(r.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(reply.value("msg").toString(), "sing-box version 1.13.212\n");
    EXPECT_EQ(reply.value("code").toInt(-1), 0);
}

TEST_F(ServerFixture, StartKeepsTheCoreAndStopEndsIt) {
    ASSERT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    ASSERT_TRUE(ov::test::waitUntil([&] { return info().value("singboxStatus") == "running"; }, 3000));
    ASSERT_EQ(post("/stopSingbox").status, 200);
    const QJsonObject i = info();
    EXPECT_EQ(i.value("singboxStatus").toString(), "stopped");
    EXPECT_EQ(i.value("lastError").toString(), "");  // a requested stop is no failure
}

TEST_F(ServerFixture, ACoreThatFailsLeavesItsLastLineAsLastError) {
    ASSERT_TRUE(writeFile(QDir(dir).filePath("fail"), ""));
    ASSERT_EQ(cmd("/startSingbox", coreRunLine()).status, 200);
    ASSERT_TRUE(ov::test::waitUntil([&] { return !info().value("lastError").toString().isEmpty(); }, 3000));
    const QJsonObject i = info();
    EXPECT_EQ(i.value("singboxStatus").toString(), "stopped");
    EXPECT_EQ(i.value("lastError").toString(), "the core exited with status 3: FATAL: decode config: unexpected end");
}

TEST_F(ServerFixture, StartRefusesAnythingButTheCoreRunLine) {
    for (const QString &line : {QStringLiteral("sleep 30"), quoted(dir + "/corvantiscore") + " version",
                                coreRunLine() + " ; id"}) {
        SCOPED_TRACE(qPrintable(line));
        EXPECT_EQ(cmd("/startSingbox", line).status, 403);
    }
    EXPECT_EQ(info().value("singboxStatus").toString(), "stopped");
}

TEST(HelperServerStart, NeedsATokenFile) {
    QTemporaryDir tmp;
    HelperServer server(HelperOptions{0, tmp.path(), false});
    QString error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_TRUE(error.contains("helper.token"));
}
