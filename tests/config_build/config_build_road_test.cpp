/*
 * Takes a signed-in user from an issued token to a stored configuration, with requests going
 * through the request client to the test service. Fetching the user info sets off the build
 * through the generator given to the user; the build gets its nodes with the same client, and the
 * test reads the result back from the user. The user service and the generator must therefore both
 * be set before fetchUserInfo() is called.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "orvane/net_req/req_user_service.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/pages/passport/singbox_config_builder.h"
#include "orvane/utils/prefs.h"
#include "standins/core/core_config.h"
#include "tests/config_build/build_fixture.h"
#include "tests/host/api_fixture.h"
#include "tests/net_req/request_fixture.h"

using namespace ov;
using namespace ov::test;

namespace {

// The library's request client and a configuration build on the real host plugin, which sends
// to the service stand-in and runs our shipped script.
struct SignedInRoad : ApiFixture, RequestClientParts {
    QTemporaryDir workDir;
    OVUser user;
    std::shared_ptr<ToastRecorder> toasts = std::make_shared<ToastRecorder>();

    // Bases are initialised in the order they are listed, so ApiFixture's `service` already exists
    // when its address is passed to the request client.
    SignedInRoad() : RequestClientParts({service.baseUrl()}) {
        OrVaneChannel::install(&messenger);
        resetToDefaults();
        QDir(workDir.path()).mkpath(QStringLiteral("ruleset"));
        const QDir bundled(QStringLiteral(OV_SOURCE_DIR "/host/resources/ruleset"));
        for (const QString &name : bundled.entryList(QDir::Files))
            QFile::copy(bundled.filePath(name), workDir.filePath(QStringLiteral("ruleset/") + name));

        // Starts from the application's own sources and replaces three of them; `loadAsset` stays
        // as the application has it.
        OVSingboxConversion::Sources sources = OVSingboxConversion::applicationSources();
        sources.fetchNodes = [this]() -> QCoro::Task<std::optional<QVariantMap>> { return client.get(OVSingboxConversion::kNodesPath); };
        const QString dir = workDir.path();
        sources.workingDir = [dir]() -> QCoro::Task<std::optional<QString>> { return BuildFixture::workingDirTask(dir); };
        sources.refreshRuleSets = [] {};  // the rule-set files have tests of their own
        auto builder = std::make_shared<SingboxConfigBuilder>(user, std::make_unique<OVSingboxConversion>(sources));
        builder->setFeedback(toasts);
        user.setUserService(std::make_shared<ReqUserService>(client));
        user.setConfigGenerator(builder);
    }
    ~SignedInRoad() { OrVaneChannel::install(nullptr); }
};

}  // namespace

TEST(ConfigBuildRoad, SignedInAsTheStandInsUserTheNodesBuildAConfigurationTheCoreRuns) {
    DeviceScope device;
    SignedInRoad f;
    const QString token = f.service.issueToken(ApiFixture::kUser);
    f.session->tokenText = token;
    f.user.setToken(token);
    // The user refresh after sign-in builds the configuration: no node list is cached yet, so
    // the build fetches it from the service.
    QCoro::waitFor(f.user.fetchUserInfo(true));
    // Stops the test here if there is no user info, because the next line dereferences it.
    ASSERT_TRUE(f.user.userInfo().has_value());
    EXPECT_EQ(f.user.userInfo()->uid, "1000001");
    EXPECT_TRUE(f.toasts->toasts.isEmpty()) << f.toasts->toasts.join('\n').toStdString();
    // Exactly one request: zero would mean the nodes came from elsewhere, two that the list was
    // fetched again.
    EXPECT_EQ(f.service.requestCount(OVSingboxConversion::kNodesPath), 1);

    // A missing configuration becomes empty text, so it shows up below as 0 members instead of 60.
    const QString text = QCoro::waitFor(f.user.config()).value_or(QString());
    const QJsonObject config = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(membersOf(config, "proxy-select").size(), 60);
    for (const QJsonValue &o : config["outbounds"].toArray()) {
        if (o.toObject()["type"] == "anytls") {
            EXPECT_EQ(o.toObject()["password"], "1000001");
            EXPECT_EQ(o.toObject()["tls"].toObject()["server_name"], "hs.corvantis.test");  // the account's domain
        }
        if (o.toObject()["tag"] == "proxy-btt") {
            EXPECT_EQ(o.toObject()["server"], "bt.corvantis.test");
        }
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(f.workDir.path());
    QString error;
    // An EXPECT and not an ASSERT: a failing ASSERT would return at once and leave the whole
    // process in the temporary directory, which is removed with the fixture.
    EXPECT_TRUE(standins::CoreConfig::parse(text.toUtf8(), &error).has_value()) << error.toStdString();
    QDir::setCurrent(previous);
}
