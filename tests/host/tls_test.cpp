/*
 * Sends one API request to an HTTPS server with a self-signed certificate and checks that it fails
 * on the first attempt, before any request reaches that server.
 */
#include <gtest/gtest.h>

#include "tests/host/api_fixture.h"
#include "tests/host/self_signed.h"

using ov::host::ApiRequestExecutor;
using ov::test::ApiFixture;
using ov::test::LogCapture;

// An untrusted certificate ends the request at once: the error is neither ignored nor retried.
TEST(ApiRequestTls, UntrustedCertificateIsAFailureWithoutRetry) {
    ApiFixture f;
    ov::standins::ServiceStandin tlsService;
    const auto [certificate, key] = ov::test::selfSignedCertificate();
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());
    tlsService.sslSetup(certificate, key);
    // A port of 0 means that the server did not start.
    ASSERT_NE(tlsService.start(), 0);

    LogCapture log;
    auto args = f.request("GET", "/app/tourist/ovneedUpdatene");
    // Replaces the fixture's own service as the destination; the path stays the same.
    args["baseUrl"] = QStringLiteral("https://127.0.0.1:%1/").arg(tlsService.port());
    auto reply = f.api(args);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, ov::test::received(ApiRequestExecutor::failureReply("Network request failed")));
    // Exactly one, where an unanswered request gets three attempts.
    EXPECT_EQ(log.containing("performAPIRequest error attempt").size(), 1) << log.all().toStdString();
    EXPECT_TRUE(log.containing("performAPIRequest retry").isEmpty());
    EXPECT_TRUE(tlsService.requests().isEmpty()) << "nothing reached the untrusted server";
}
